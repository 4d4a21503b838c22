/*
 * Checks two orderings of sparse graphs, reverse Cuthill-McKee and minimum degree, against small
 * hand-worked results, limits on the workspace and random graphs. Graphs are written as lists of
 * 1-based columns, packed into compressed rows and passed to small wrappers that supply the work
 * arrays and return the order. The minimum-degree wrapper also returns the inverse order and a
 * flag, which has to be 0 before the order is used as a subscript. The last test judges quality as
 * well, by counting the fill that an order causes on a grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "simulator/solvers/orderings.h"

namespace {

using sim::XMD_MINIMUM_DEGREE_ORDER;
using sim::XMD_RCM_ORDER;

struct graph {
  // Row i takes places ia[i-1] to ia[i] - 1 of ja, counted from 1, so ia has one entry more than
  // there are nodes. The star gives ia = 1, 5, 7, 9, 11.
  std::vector<int> ia, ja;
  int n() const { return static_cast<int>(ia.size()) - 1; }
  int nja() const { return static_cast<int>(ja.size()); }
};

// Rows given as lists of 1-based columns (the node itself included).
graph from_rows(const std::vector<std::vector<int>>& rows) {
  graph g;
  g.ia.push_back(1);
  for (const auto& row : rows) {
    g.ja.insert(g.ja.end(), row.begin(), row.end());
    g.ia.push_back(static_cast<int>(g.ja.size()) + 1);
  }
  return g;
}

const graph chain = from_rows({{1, 2}, {2, 1, 3}, {3, 2}});
const graph star = from_rows({{1, 2, 3, 4}, {2, 1}, {3, 1}, {4, 1}});
const graph two_chains = from_rows({{1, 2}, {2, 1}, {3, 4}, {4, 3}});

std::vector<int> rcm(const graph& g, std::vector<int>* flags_out = nullptr) {
  // The flags start at 7, not 0, so that a caller can see that the routine clears them itself.
  std::vector<int> perm(g.n()), flags(g.n(), 7), levels(g.n() + 1);
  XMD_RCM_ORDER(g.n(), g.nja(), g.ia, g.ja, perm, flags, levels);
  if (flags_out) *flags_out = flags;
  return perm;
}

struct md_result {
  std::vector<int> perm, inverse;
  int flag = -1;
};

md_result minimum_degree(const graph& g, int w = -1) {
  // A negative w asks for ample space, 3N + 4NJA: the chain with N 3 and NJA 7 gets 37. Zero is
  // passed on as a real size.
  if (w < 0) w = 3 * g.n() + 4 * g.nja();
  md_result r;
  r.perm.assign(g.n(), 0);
  r.inverse.assign(g.n(), 0);
  // Keeps the vector non-empty when w is 0; the routine is still told the true w.
  std::vector<int> workspace(std::max(w, 1));
  XMD_MINIMUM_DEGREE_ORDER(g.ia, g.ja, r.perm, r.inverse, workspace, g.n(), g.nja(), w, r.flag);
  return r;
}

bool is_permutation_of_n(const std::vector<int>& p) {
  std::vector<int> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != static_cast<int>(i) + 1) return false;
  return true;
}

TEST(ReverseCuthillMcKee, HandWorkedGraphs) {
  struct { const char* name; graph g; std::vector<int> expected; } cases[] = {
      {"chain: root 1, order 1 2 3 reversed", chain, {3, 2, 1}},
      {"star: root search 1 -> 2 -> 3, order 3 1 2 4 reversed", star, {4, 2, 1, 3}},
      {"two chains fill positions component by component", two_chains, {2, 1, 4, 3}},
      {"isolated node takes the next position", from_rows({{1}, {2, 3}, {3, 2}}), {1, 3, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int> flags;
    EXPECT_EQ(rcm(c.g, &flags), c.expected) << c.name;
    EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](int f) { return f == 0; })) << c.name;
  }
}

TEST(ReverseCuthillMcKee, LongChainUsesEveryLevelEntry) {
  // A chain numbered from the middle out: its level structure from an end has
  // n levels, so all n + 1 entries of the level vector are written.
  const int n = 9;
  std::vector<std::vector<int>> rows(n);
  std::vector<int> at = {5, 4, 6, 3, 7, 2, 8, 1, 9};  // node at chain place k
  for (int k = 0; k < n; ++k) {
    rows[at[k] - 1].push_back(at[k]);
    if (k > 0) rows[at[k] - 1].push_back(at[k - 1]);
    if (k + 1 < n) rows[at[k] - 1].push_back(at[k + 1]);
  }
  graph g = from_rows(rows);
  std::vector<int> perm(n), flags(n), levels(n + 1, -99);
  XMD_RCM_ORDER(n, g.nja(), g.ia, g.ja, perm, flags, levels);
  EXPECT_NE(levels[n], -99);
  // The result walks the chain from one end to the other.
  std::vector<int> forward = at, backward(at.rbegin(), at.rend());
  // Either end of the chain may serve as the root, so both directions are right.
  EXPECT_TRUE(perm == forward || perm == backward);
}

TEST(ReverseCuthillMcKee, NothingForEmptyGraph) {
  std::vector<int> ia = {1}, ja, perm, flags, levels(1, 5);
  XMD_RCM_ORDER(0, 0, ia, ja, perm, flags, levels);
  EXPECT_EQ(levels[0], 5);
}

TEST(MinimumDegree, HandWorkedGraphs) {
  // perm lists the node at each position and inverse the position of each node: the star's order
  // starts with node 4, so the fourth entry of inverse is 1.
  struct { const char* name; graph g; std::vector<int> perm, inverse; } cases[] = {
      {"chain: 3 first (last pushed), then 2, then 1 by mass elimination", chain, {3, 2, 1},
       {3, 2, 1}},
      {"star: 4, 3, then 1 (degree set last) before 2", star, {4, 3, 1, 2}, {3, 4, 2, 1}},
  };
  for (const auto& c : cases) {
    md_result r = minimum_degree(c.g);
    EXPECT_EQ(r.flag, 0) << c.name;
    EXPECT_EQ(r.perm, c.perm) << c.name;
    EXPECT_EQ(r.inverse, c.inverse) << c.name;
  }
}

TEST(MinimumDegree, WorkspaceTooSmallToStart) {
  // W < 3N leaves M = (W - N) / 2 below N.
  md_result r = minimum_degree(star, 3 * 4 - 1);
  // W = 11 gives M = (11 - 4) / 2 = 3, less than 4. With W = 12, M is 4, which passes this test
  // but leaves no cell beyond the first N.
  EXPECT_EQ(r.flag, 10 * 4 + 1);
  EXPECT_EQ(minimum_degree(star, 3 * 4).flag, 9 * 4 + 1);  // no cell left for row 1
}

TEST(MinimumDegree, CellsRunOutAtTheRowBeingEntered) {
  // M = N + 2 cells: row 1's pair (1,2) takes cells 4 and 5 (next free 6 > M),
  // so row 2's pair (2,3) finds no cell.
  int n = 3, m = n + 2, w = 2 * m + n;
  md_result r = minimum_degree(chain, w);
  EXPECT_EQ(r.flag, 9 * n + 2);
}

TEST(MinimumDegree, EmptyGraphGivesZero) {
  graph g = from_rows({});
  md_result r = minimum_degree(g, 0);
  EXPECT_EQ(r.flag, 0);
}

// Fill of the symmetric elimination in the given order (count of new edges).
long fill_of(const graph& g, const std::vector<int>& perm) {
  int n = g.n();
  std::vector<int> pos(n);
  // Rows and columns of the dense matrix follow elimination order, so step k only has to look at
  // later positions.
  for (int p = 0; p < n; ++p) pos[perm[p] - 1] = p;
  std::vector<std::vector<char>> adj(n, std::vector<char>(n, 0));
  for (int i = 0; i < n; ++i)
    for (int k = g.ia[i] - 1; k < g.ia[i + 1] - 1; ++k) adj[pos[i]][pos[g.ja[k] - 1]] = 1;
  long fill = 0;
  for (int k = 0; k < n; ++k)
    for (int i = k + 1; i < n; ++i)
      if (adj[i][k])
        for (int j = k + 1; j < n; ++j)
          if (adj[k][j] && !adj[i][j]) {
            // The matrix is symmetric, so a new edge is counted from both of its ends. Eliminating
            // the star's centre first joins nodes 2, 3 and 4 and gives 6; the order 4, 3, 1, 2
            // gives 0.
            adj[i][j] = 1;
            ++fill;
          }
  return fill;
}

graph grid2d(int nx, int ny) {
  std::vector<std::vector<int>> rows(nx * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // Nodes are numbered along x first. In a 3 by 2 grid, x = 1 and y = 1 is node 5, with
      // neighbours 2, 4 and 6.
      int v = y * nx + x + 1;
      auto& row = rows[v - 1];
      row.push_back(v);
      if (y > 0) row.push_back(v - nx);
      if (x > 0) row.push_back(v - 1);
      if (x + 1 < nx) row.push_back(v + 1);
      if (y + 1 < ny) row.push_back(v + nx);
    }
  return from_rows(rows);
}

TEST(Orderings, RandomGraphsGivePermutationsAndMinimumDegreeReducesFill) {
  std::mt19937 engine(7);
  for (int trial = 0; trial < 200; ++trial) {
    int n = 1 + static_cast<int>(engine() % 40);
    std::vector<std::vector<char>> adj(n, std::vector<char>(n, 0));
    int edges = static_cast<int>(engine() % (2 * n + 1));
    for (int e = 0; e < edges; ++e) {
      int a = engine() % n, b = engine() % n;
      // Self loops are skipped and repeated edges collapse in the matrix, so no row lists a column
      // twice.
      if (a != b) adj[a][b] = adj[b][a] = 1;
    }
    std::vector<std::vector<int>> rows(n);
    for (int i = 0; i < n; ++i) {
      rows[i].push_back(i + 1);
      for (int j = 0; j < n; ++j)
        if (adj[i][j]) rows[i].push_back(j + 1);
      // The shuffle starts after the first entry, so the node itself stays at the head of its row.
      std::shuffle(rows[i].begin() + 1, rows[i].end(), engine);
    }
    graph g = from_rows(rows);
    EXPECT_TRUE(is_permutation_of_n(rcm(g))) << trial;
    md_result r = minimum_degree(g);
    ASSERT_EQ(r.flag, 0) << trial;
    // This has to stop the test on failure, because the entries of perm serve as subscripts in the
    // next check.
    ASSERT_TRUE(is_permutation_of_n(r.perm)) << trial;
    for (int p = 1; p <= n; ++p) EXPECT_EQ(r.inverse[r.perm[p - 1] - 1], p) << trial;
  }
  // On a 2-D grid a minimum-degree order fills far less than the natural one.
  graph g = grid2d(12, 12);
  std::vector<int> natural(g.n());
  std::iota(natural.begin(), natural.end(), 1);
  md_result r = minimum_degree(g);
  ASSERT_EQ(r.flag, 0);
  EXPECT_LT(fill_of(g, r.perm), fill_of(g, natural) * 3 / 4);
}

}  // namespace
