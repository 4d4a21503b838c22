#include "simulator/solvers/orderings.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace sim {

namespace {

// 1-based access to a span of 1-based items.
struct one_based {
  std::span<int> s;
  int& operator()(int i) const { return s[static_cast<std::size_t>(i - 1)]; }
};
struct one_based_const {
  std::span<const int> s;
  int operator()(int i) const { return s[static_cast<std::size_t>(i - 1)]; }
};

// ---- reverse Cuthill-McKee ----------------------------------------------

// Level structure rooted at `root` over the available nodes (flag 1): the
// nodes go to list(1..size), the start of each level to starts(1..levels),
// starts(levels + 1) = size + 1. Every node of the structure is available
// again on return.
void rooted_levels(int root, one_based_const ia, one_based_const ja, one_based flag,
                   one_based list, one_based starts, int& levels, int& size) {
  flag(root) = 0;
  list(1) = root;
  int level_end = 0;
  size = 1;
  levels = 0;
  for (;;) {
    int level_begin = level_end + 1;
    level_end = size;
    starts(++levels) = level_begin;
    for (int i = level_begin; i <= level_end; ++i) {
      int node = list(i);
      for (int k = ia(node); k < ia(node + 1); ++k) {
        int neighbour = ja(k);
        if (flag(neighbour) != 0) {
          list(++size) = neighbour;
          flag(neighbour) = 0;
        }
      }
    }
    if (size == level_end) break;
  }
  starts(levels + 1) = level_end + 1;
  for (int i = 1; i <= size; ++i) flag(list(i)) = 1;
}

int available_entries(int node, one_based_const ia, one_based_const ja, one_based flag) {
  int count = 0;
  for (int k = ia(node); k < ia(node + 1); ++k)
    if (flag(ja(k)) != 0) ++count;
  return count;
}

// George-Liu pseudo-peripheral root of the component of `root`; leaves the
// root's level structure in list/starts.
void XMD_RCM_ROOT_LEVELS(int& root, one_based_const ia, one_based_const ja, one_based flag,
                         int& levels, one_based starts, one_based list) {
  int size = 0;
  rooted_levels(root, ia, ja, flag, list, starts, levels, size);
  if (levels == 1 || levels == size) return;
  for (;;) {
    int first = starts(levels);
    int candidate = list(first);
    int fewest = available_entries(candidate, ia, ja, flag);
    for (int j = first + 1; j <= size; ++j) {
      int count = available_entries(list(j), ia, ja, flag);
      if (count < fewest) {
        fewest = count;
        candidate = list(j);
      }
    }
    int candidate_levels = 0;
    rooted_levels(candidate, ia, ja, flag, list, starts, candidate_levels, size);
    root = candidate;
    if (candidate_levels <= levels) return;
    levels = candidate_levels;
    if (levels >= size) return;
  }
}

// Cuthill-McKee numbering of the root's component into section(1..size),
// reversed at the end. degree: per-node work (the level vector).
void XMD_RCM_NUMBER(int root, one_based_const ia, one_based_const ja, one_based flag,
                    one_based section, int& size, one_based degree) {
  // Degrees of the component, breadth-first; visited nodes are flagged 2 so
  // that they still count as available.
  section(1) = root;
  flag(root) = 2;
  size = 1;
  for (int i = 1; i <= size; ++i) {
    int node = section(i);
    int count = 0;
    for (int k = ia(node); k < ia(node + 1); ++k) {
      int neighbour = ja(k);
      if (flag(neighbour) == 0) continue;
      ++count;
      if (flag(neighbour) == 1) {
        flag(neighbour) = 2;
        section(++size) = neighbour;
      }
    }
    degree(node) = count;
  }
  for (int i = 1; i <= size; ++i) flag(section(i)) = 1;

  flag(root) = 0;
  section(1) = root;
  if (size == 1) return;
  int placed = 1;
  for (int i = 1; i <= placed; ++i) {
    int node = section(i);
    int first_new = placed + 1;
    for (int k = ia(node); k < ia(node + 1); ++k) {
      int neighbour = ja(k);
      if (flag(neighbour) != 0) {
        flag(neighbour) = 0;
        section(++placed) = neighbour;
      }
    }
    // Stable insertion sort of the nodes just appended, by increasing degree.
    for (int j = first_new + 1; j <= placed; ++j) {
      int moving = section(j);
      int m = j - 1;
      while (m >= first_new && degree(section(m)) > degree(moving)) {
        section(m + 1) = section(m);
        --m;
      }
      section(m + 1) = moving;
    }
  }
  for (int lo = 1, hi = size; lo < hi; ++lo, --hi) {
    int t = section(lo);
    section(lo) = section(hi);
    section(hi) = t;
  }
}

}  // namespace

void XMD_RCM_ORDER(int n, int /*nja*/, std::span<const int> row_start,
                   std::span<const int> columns, std::span<int> permutation,
                   std::span<int> flag_work, std::span<int> level_work) {
  if (n < 1) return;
  one_based_const ia{row_start}, ja{columns};
  one_based flag{flag_work}, levels_of{level_work};
  for (int i = 1; i <= n; ++i) flag(i) = 1;
  int next = 1;
  for (int i = 1; i <= n; ++i) {
    if (flag(i) == 0) continue;
    int root = i;
    one_based section{permutation.subspan(static_cast<std::size_t>(next - 1))};
    int levels = 0;
    XMD_RCM_ROOT_LEVELS(root, ia, ja, flag, levels, levels_of, section);
    int size = 0;
    XMD_RCM_NUMBER(root, ia, ja, flag, section, size, levels_of);
    next += size;
    if (next > n) break;
  }
}

// ---- minimum degree ------------------------------------------------------
//
// Workspace split (M = (w - n) / 2): value(1..M), link(1..M), head(1..n).
// value(v) / link(v) for v <= n: the tag of vertex or element v and the start
// of its item list (vertex) or boundary list (element); cells n+1..M hold a
// vertex or element number and the next cell (0 ends a list).
// permutation(v): previous vertex in v's degree list (or -degree at a list's
// head; 0 when v is in no list), an element's size, or for a boundary vertex
// during an update: the element it is the prototype of (> 0), or -1 when it
// awaits a degree count. inverse_permutation(v): next vertex in its degree
// list, or -position once v is numbered.

namespace {

struct minimum_degree {
  int n, m;
  std::span<int> ws;
  one_based last, next;  // permutation, inverse_permutation
  int free_cell = 0;
  int tag_now = 0;       // the running tag T
  int dmin = 1;
  int numbered = 0;

  int& value(int c) { return ws[static_cast<std::size_t>(c - 1)]; }
  int& link(int c) { return ws[static_cast<std::size_t>(m + c - 1)]; }
  int& head(int d) { return ws[static_cast<std::size_t>(2 * m + d - 1)]; }
  int& tag(int v) { return value(v); }
  bool eliminated(int v) { return next(v) < 0; }

  void push(int v, int d) {
    int first = head(d);
    next(v) = first;
    if (first > 0) last(first) = v;
    head(d) = v;
    last(v) = -d;
    if (d < dmin) dmin = d;
  }
  void remove(int v) {
    int before = last(v), after = next(v);
    if (before < 0) head(-before) = after;
    else if (before > 0) next(before) = after;
    if (after > 0) last(after) = before;
    last(v) = 0;
  }
  void number(int v) { next(v) = -(++numbered); }

  // Puts the vertices of ek's neighbourhood into its boundary list.
  void form_element(int ek) {
    int tail = ek;  // link(tail) receives the next boundary cell
    int cell = link(ek);
    while (cell != 0) {
      int following = link(cell);
      int s = value(cell);
      if (!eliminated(s)) {
        tag(s) = tag_now;
        link(tail) = cell;
        tail = cell;
      } else {
        int boundary = link(s);
        for (int count = last(s); count > 0 && boundary != 0; --count) {
          int after = link(boundary);
          int x = value(boundary);
          if (tag(x) < tag_now) {
            tag(x) = tag_now;
            link(tail) = boundary;
            tail = boundary;
          }
          boundary = after;
        }
        tag(s) = tag_now;
      }
      cell = following;
    }
    link(tail) = 0;
  }

  // Purge of the boundary vertices' item lists and mass elimination.
  void purge(int ek) {
    int length = 0, tail = ek;
    for (int c = link(ek); c != 0; c = link(c)) {
      ++length;
      tail = c;
    }
    int before = ek;
    int cell = link(ek);
    for (int visited = 0; visited < length; ++visited) {
      int following = link(cell);
      int vi = value(cell);
      if (last(vi) != 0) remove(vi);
      int freed = 0, items = 0, kept = 0;
      int item_before = vi;
      for (int c = link(vi); c != 0;) {
        int after = link(c);
        if (tag(value(c)) >= tag(ek)) {
          link(item_before) = after;
          if (freed == 0) freed = c;
        } else {
          ++items;
          kept = value(c);
          item_before = c;
        }
        c = after;
      }
      if (items == 0) {
        number(vi);
        link(before) = following;
        if (tail == cell) tail = before;
        --last(ek);
        cell = following;
        continue;
      }
      bool moved = false;
      if (items == 1 && eliminated(kept)) {
        if (tag(kept) >= 0) {
          last(vi) = kept;
          tag(kept) = -1;
          if (cell != tail) {  // to the end of the boundary list
            link(before) = following;
            link(tail) = cell;
            link(cell) = 0;
            tail = cell;
            moved = true;
          }
        } else {
          last(vi) = 0;
          --tag(kept);
        }
      } else {
        last(vi) = -1;
      }
      if (freed != 0) {
        value(freed) = ek;
        link(freed) = link(vi);
        link(vi) = freed;
      }
      if (!moved) before = cell;
      cell = following;
    }
  }

  // The degree counts tag with their own counter, from tag(ek) - size(ek) up
  // to at most tag(ek). It must not lower the running tag: the next element's
  // tags would then reach values still held by this element's boundary, which
  // would count as already seen (wrong degrees, a vertex numbered twice).
  void update_degrees(int ek) {
    int size = last(ek);
    int count_tag = tag(ek) - size;
    for (int cell = link(ek); cell != 0; cell = link(cell)) {
      int vi = value(cell);
      int state = last(vi);
      if (state == 0) continue;  // duplicate
      if (state > 0) {           // prototype of element `state`
        int e = state;
        int d = size + last(e) + tag(e);
        tag(e) = 0;
        push(vi, d);
        continue;
      }
      ++count_tag;
      int d = size;
      bool outmatched = false;
      int first = link(vi);
      for (int c = first == 0 ? 0 : link(first); c != 0; c = link(c)) {
        int s = value(c);
        if (!eliminated(s)) {
          if (outmatched) continue;
          tag(s) = count_tag;
          ++d;
        } else if (tag(s) < 0) {
          if (!outmatched) last(vi) = 0;
          outmatched = true;
          --tag(s);
        } else if (!outmatched) {
          int boundary = link(s);
          for (int count = last(s); count > 0 && boundary != 0; --count) {
            int x = value(boundary);
            if (tag(x) < count_tag) {
              tag(x) = count_tag;
              ++d;
            }
            boundary = link(boundary);
          }
        }
      }
      if (!outmatched) push(vi, d);
    }
  }

  int initialise(std::span<const int> row_start, std::span<const int> columns) {
    one_based_const ia{row_start}, ja{columns};
    for (int v = 1; v <= n; ++v) {
      tag(v) = 1;
      link(v) = 0;
      head(v) = 0;
    }
    free_cell = n + 1;
    for (int vi = 1; vi <= n; ++vi) {
      for (int k = ia(vi); k < ia(vi + 1); ++k) {
        int vj = ja(k);
        if (vj == vi) continue;
        if (vj < vi) {
          bool listed = false;
          int c = link(vi);
          for (int seen = 0; seen < tag(vi) - 1 && c != 0; ++seen, c = link(c))
            if (value(c) == vj) {
              listed = true;
              break;
            }
          if (listed) continue;
        }
        if (free_cell >= m) return 9 * n + vi;
        int c = free_cell++;
        value(c) = vj;
        link(c) = link(vi);
        link(vi) = c;
        c = free_cell++;
        value(c) = vi;
        link(c) = link(vj);
        link(vj) = c;
        ++tag(vi);
        ++tag(vj);
      }
    }
    for (int vi = 1; vi <= n; ++vi) {
      push(vi, tag(vi));
      tag(vi) = 0;
    }
    tag_now = 0;
    dmin = 1;
    numbered = 0;
    return 0;
  }

  void run() {
    while (numbered < n) {
      while (dmin <= n && head(dmin) == 0) ++dmin;
      if (dmin > n) break;  // cannot happen on a consistent graph
      int vk = head(dmin);
      remove(vk);
      number(vk);
      int ek = vk;
      last(ek) = dmin - 1;
      tag_now += dmin - 1;
      tag(ek) = tag_now;
      form_element(ek);
      purge(ek);
      update_degrees(ek);
    }
    // Safety net: number whatever a broken graph left over, in index order.
    for (int v = 1; v <= n && numbered < n; ++v)
      if (!eliminated(v)) number(v);
  }
};

}  // namespace

void XMD_MINIMUM_DEGREE_ORDER(std::span<const int> row_start, std::span<const int> columns,
                              std::span<int> permutation, std::span<int> inverse_permutation,
                              std::span<int> workspace, int n, int /*nja*/, int w, int& flag) {
  flag = 0;
  if (n < 1) return;
  int m = (w - n) / 2;
  if (m < n) {
    flag = 10 * n + 1;
    return;
  }
  minimum_degree md{n, m, workspace, one_based{permutation}, one_based{inverse_permutation}};
  flag = md.initialise(row_start, columns);
  if (flag != 0) return;
  md.run();
  one_based p{permutation}, inv{inverse_permutation};
  for (int v = 1; v <= n; ++v) {
    int position = -inv(v);
    inv(v) = position;
    p(position) = v;
  }
}

int minimum_degree_workspace_length(int n, int nja) {
  const long long length = 3LL * n + 4LL * nja;
  return static_cast<int>(std::clamp<long long>(length, 0, INT_MAX));
}

}  // namespace sim
