#pragma once

// A dynamic index of axis-aligned boxes, each stored with an id: an R-tree
// with quadratic node splitting, the node's boxes compared by the volume of
// the sphere around each box. The system uses one instance,
// RTree<int, double, 2, double, 8, 4>: int ids, double coordinates, two
// dimensions, volumes in double, at most 8 branches a node and at least 4
// in each half of a split.
//
// A search allocates nothing and takes no lock: a filled tree may be searched
// by any number of threads at once. Insertion and removal are for one thread
// while nobody searches.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "shell/large_pages.h"

// Checks an invariant of the tree; a broken one stops the program with the
// failed expression.
#define RTREE_CHECK(expression)                                                                   \
  do {                                                                                            \
    if (!(expression)) {                                                                          \
      std::fprintf(stderr, "R-tree assertion failed: %s (%s:%d)\n", #expression, __FILE__,      \
                   __LINE__);                                                                     \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)

template <class DATATYPE, class ELEMTYPE, int NUMDIMS, class ELEMTYPEREAL, int TMAXNODES,
          int TMINNODES>
class RTree {
  static_assert(NUMDIMS > 0, "an R-tree needs at least one dimension");
  static_assert(TMINNODES > 0 && TMINNODES <= TMAXNODES / 2,
                "a split must be able to leave the minimum fill in both halves");

public:
  enum { MAXNODES = TMAXNODES, MINNODES = TMINNODES };

  // A box: the minimum and the maximum of each coordinate.
  struct Rect {
    ELEMTYPE m_min[NUMDIMS];
    ELEMTYPE m_max[NUMDIMS];
  };

  struct Node;

  // A slot of a node: the box and either the child (internal node, owned) or
  // the id (leaf).
  struct Branch {
    Rect m_rect;
    Node* m_child;
    DATATYPE m_data;
  };

  struct Node {
    int m_count;  // branches in use
    int m_level;  // 0 for a leaf, one more than its children otherwise
    Branch m_branch[MAXNODES];
    bool is_internal() const { return m_level > 0; }
  };

  // The callback of a search: the id of a stored box that overlaps the query
  // and the caller's context; true to go on.
  using callback_type = bool (*)(DATATYPE id, void* context);

  RTree() : m_root(new_node(0)), m_unit_sphere_volume(unit_sphere_volume()) {}
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;
  virtual ~RTree() {
    remove_all_recursive(m_root);
    ::operator delete(m_block);
  }

  // Takes the room for the nodes of about `count` more insertions at once,
  // before a large tree is filled: a million insertions otherwise make a
  // couple of hundred thousand node allocations, each first write of a
  // fresh heap page a fault (and, on a thread's own heap, a call to grow
  // it). The room is one block in large pages where the system offers
  // them; only the part the nodes use is ever written. Where and how the
  // nodes are stored does not change the tree: its shape, its slot order and
  // so every search's hits and their order are those of the same
  // insertions without the reservation. Call it on an empty tree, at most
  // once; nodes beyond the room are allocated one by one as before.
  void reserve(std::size_t count) {
    if (m_block != nullptr || count == 0) return;
    // Every node but the root holds at least MINNODES branches, so the
    // leaves are at most count / MINNODES and each level above a
    // MINNODES-th of the one below.
    std::size_t nodes = 2;
    for (std::size_t level = count / MINNODES + 1; level > 1; level = level / MINNODES + 1) nodes += level;
    m_block = static_cast<Node*>(::operator new(nodes * sizeof(Node)));
    advise_large_pages(m_block, nodes * sizeof(Node));
    m_block_size = nodes;
  }

  // Inserts the box (a_min, a_max) with its id at leaf level.
  void insert(const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], const DATATYPE& a_id) {
    insert_rect(make_rect(a_min, a_max), a_id, &m_root, 0);
  }

  // Inserts a box at the given level under the root held in a_root; true when
  // the root was split and the tree grew a level.
  bool insert_rect(const Rect& a_rect, const DATATYPE& a_id, Node** a_root, int a_level) {
    Branch branch{};
    branch.m_rect = a_rect;
    branch.m_child = nullptr;
    branch.m_data = a_id;
    return insert_branch(branch, a_root, a_level);
  }

  // The slot holding the root, for insert_rect.
  Node** root_slot() { return &m_root; }

  // Removes one stored entry with this id whose box overlaps (a_min, a_max);
  // true when one was found. Nodes left under-full are dissolved and their
  // entries inserted again.
  bool remove(const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], const DATATYPE& a_id) {
    return remove_rect(make_rect(a_min, a_max), a_id, &m_root);
  }

  // Calls a_callback(id, a_context) for every stored box that overlaps the
  // query box, in the tree's slot order, depth first, until the callback
  // returns false. Boxes that only touch overlap. Returns the number of
  // overlapping entries met, the one whose callback said stop included. A
  // null callback only counts.
  int search(const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], callback_type a_callback,
             void* a_context) const {
    return search(a_min, a_max, [a_callback, a_context](const DATATYPE& id) {
      return a_callback == nullptr || a_callback(id, a_context);
    });
  }

  // The same with any callable taking the id and returning bool.
  template <class Visit>
  int search(const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], Visit&& a_visit) const {
    RTREE_CHECK(a_min != nullptr && a_max != nullptr);
    const Rect rect = make_rect(a_min, a_max);
    int found = 0;
    search_recursive(m_root, rect, found, a_visit);
    return found;
  }

private:
  // Frees every node: children first, depth first, then the node.
  void remove_all_recursive(Node* a_node) {
    if (a_node == nullptr) return;
    if (a_node->is_internal())
      for (int index = 0; index < a_node->m_count; ++index)
        remove_all_recursive(a_node->m_branch[index].m_child);
    free_node(a_node);
  }

  // The workspace of one split: the full node's branches in slot order, then
  // the new one, and the two groups being formed.
  struct PartitionVars {
    Branch m_branchBuf[MAXNODES + 1];
    int m_partition[MAXNODES + 1];  // -1 until assigned, then 0 or 1
    bool m_taken[MAXNODES + 1];
    int m_total;
    int m_minFill;
    int m_count[2];
    Rect m_cover[2];
    ELEMTYPEREAL m_area[2];
    Rect m_coverSplit;
    ELEMTYPEREAL m_coverSplitArea;
  };

  // The reserved room (see reserve): m_block_size nodes, the first
  // m_block_used of them handed out; those given back wait in a list
  // linked through their first child slot. Declared before the root, which
  // the constructor takes through new_node.
  Node* m_block = nullptr;
  std::size_t m_block_size = 0;
  std::size_t m_block_used = 0;
  Node* m_block_free = nullptr;
  Node* m_root;
  // The volume of the unit sphere of NUMDIMS dimensions, in single precision
  // widened (in two dimensions 3.141593f, not the double value of pi).
  ELEMTYPEREAL m_unit_sphere_volume;

  static ELEMTYPEREAL unit_sphere_volume() {
    static const float volumes[] = {0.0f, 2.0f, 3.141593f, 4.188790f, 4.934802f, 5.263789f,
                                    5.167713f, 4.724766f, 4.058712f, 3.298509f, 2.550164f};
    return static_cast<ELEMTYPEREAL>(NUMDIMS < 11 ? volumes[NUMDIMS] : 1.0f);
  }

  Node* new_node(int a_level) {
    Node* node;
    if (m_block_free != nullptr) {
      Node* const next = m_block_free->m_branch[0].m_child;
      node = ::new (static_cast<void*>(m_block_free)) Node{};
      m_block_free = next;
    } else if (m_block_used < m_block_size) {
      node = ::new (static_cast<void*>(m_block + m_block_used++)) Node{};
    } else {
      node = new Node{};
    }
    node->m_count = 0;
    node->m_level = a_level;
    return node;
  }

  void free_node(Node* a_node) {
    if (a_node >= m_block && a_node < m_block + m_block_size) {
      a_node->m_branch[0].m_child = m_block_free;
      m_block_free = a_node;
    } else {
      delete a_node;
    }
  }

  static Rect make_rect(const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS]) {
    RTREE_CHECK(a_min != nullptr && a_max != nullptr);
    Rect rect;
    for (int d = 0; d < NUMDIMS; ++d) {
      rect.m_min[d] = a_min[d];
      rect.m_max[d] = a_max[d];
    }
    return rect;
  }

  static Rect combine(const Rect& a, const Rect& b) {
    Rect rect;
    for (int d = 0; d < NUMDIMS; ++d) {
      rect.m_min[d] = a.m_min[d] < b.m_min[d] ? a.m_min[d] : b.m_min[d];
      rect.m_max[d] = a.m_max[d] > b.m_max[d] ? a.m_max[d] : b.m_max[d];
    }
    return rect;
  }

  // Unless, in some coordinate, one box's minimum exceeds the other's maximum.
  static bool overlap(const Rect& a, const Rect& b) {
    for (int d = 0; d < NUMDIMS; ++d)
      if (a.m_min[d] > b.m_max[d] || b.m_min[d] > a.m_max[d]) return false;
    return true;
  }

  // The unit-sphere volume times the squared half-diagonal raised to half the
  // dimension count: in two dimensions, unit volume times r^2.
  ELEMTYPEREAL volume(const Rect& a) const {
    ELEMTYPEREAL squared = 0;
    for (int d = 0; d < NUMDIMS; ++d) {
      const ELEMTYPEREAL half = (static_cast<ELEMTYPEREAL>(a.m_max[d]) - a.m_min[d]) / 2;
      squared += half * half;
    }
    ELEMTYPEREAL power = 1;
    if constexpr (NUMDIMS % 2 == 0) {
      for (int d = 0; d < NUMDIMS / 2; ++d) power *= squared;
    } else {
      ELEMTYPEREAL radius = 0;
      if (squared > 0) {
        // Newton's iteration keeps this header free of <cmath> overloads for
        // user element types.
        radius = squared;
        for (int k = 0; k < 60; ++k) radius = (radius + squared / radius) / 2;
      }
      for (int d = 0; d < NUMDIMS; ++d) power *= radius;
    }
    return m_unit_sphere_volume * power;
  }

  static Rect node_cover(const Node* a_node) {
    Rect rect = a_node->m_branch[0].m_rect;
    for (int index = 1; index < a_node->m_count; ++index)
      rect = combine(rect, a_node->m_branch[index].m_rect);
    return rect;
  }

  // Nodes taken for an insertion before anything changes, so that running
  // out of memory leaves the tree as it was; unused ones are freed. It also
  // keeps the branch chosen at each level on the way down.
  struct node_stash {
    RTree& owner;
    Node* nodes[66] = {};
    int count = 0;
    int choice[64] = {};
    explicit node_stash(RTree& a_owner) : owner(a_owner) {}
    node_stash(const node_stash&) = delete;
    node_stash& operator=(const node_stash&) = delete;
    ~node_stash() {
      while (count > 0) owner.free_node(nodes[--count]);
    }
    Node* take(int a_level) {
      RTREE_CHECK(count > 0);
      Node* node = nodes[--count];
      node->m_count = 0;
      node->m_level = a_level;
      return node;
    }
  };

  // Walks the path the insertion will take: a split runs up from the target
  // node while nodes are full, and a root split needs one more node.
  void fill_stash(const Rect& a_rect, const Node* a_root, int a_level, node_stash& stash) {
    const Node* path[64];
    int depth = 0;
    const Node* node = a_root;
    while (node->m_level > a_level) {
      RTREE_CHECK(depth < 63);
      const int index = pick_branch(a_rect, node);
      stash.choice[depth] = index;
      path[depth++] = node;
      node = node->m_branch[index].m_child;
    }
    path[depth++] = node;
    int needed = 0;
    while (needed < depth && path[depth - 1 - needed]->m_count == MAXNODES) ++needed;
    if (needed == depth) ++needed;
    while (stash.count < needed) stash.nodes[stash.count++] = new_node(0);
  }

  bool insert_branch(const Branch& a_branch, Node** a_root, int a_level) {
    RTREE_CHECK(a_root != nullptr && *a_root != nullptr);
    RTREE_CHECK(a_level >= 0 && a_level <= (*a_root)->m_level);
    node_stash stash(*this);
    fill_stash(a_branch.m_rect, *a_root, a_level, stash);
    Node* sibling = nullptr;
    if (!insert_rect_recursive(a_branch, *a_root, &sibling, a_level, stash, 0)) return false;
    // The root was split: a new root one level up holds both halves.
    Node* root = stash.take((*a_root)->m_level + 1);
    Branch branch{};
    branch.m_rect = node_cover(*a_root);
    branch.m_child = *a_root;
    add_branch(branch, root, nullptr, stash);
    branch.m_rect = node_cover(sibling);
    branch.m_child = sibling;
    add_branch(branch, root, nullptr, stash);
    *a_root = root;
    return true;
  }

  // Inserts into the subtree of a_node, at a_depth below the root, along
  // the branches chosen by fill_stash; true when a_node was split, the new
  // half returned through a_new_node.
  bool insert_rect_recursive(const Branch& a_branch, Node* a_node, Node** a_new_node, int a_level,
                             node_stash& stash, int a_depth) {
    RTREE_CHECK(a_node != nullptr && a_new_node != nullptr);
    RTREE_CHECK(a_level >= 0 && a_level <= a_node->m_level);
    if (a_node->m_level > a_level) {
      const int index = stash.choice[a_depth];
      Node* other = nullptr;
      if (!insert_rect_recursive(a_branch, a_node->m_branch[index].m_child, &other, a_level, stash,
                                 a_depth + 1)) {
        a_node->m_branch[index].m_rect = combine(a_branch.m_rect, a_node->m_branch[index].m_rect);
        return false;
      }
      a_node->m_branch[index].m_rect = node_cover(a_node->m_branch[index].m_child);
      Branch branch{};
      branch.m_child = other;
      branch.m_rect = node_cover(other);
      return add_branch(branch, a_node, a_new_node, stash);
    }
    return add_branch(a_branch, a_node, a_new_node, stash);
  }

  // Puts a branch into a node, splitting a full node; true when it split.
  bool add_branch(const Branch& a_branch, Node* a_node, Node** a_new_node, node_stash& stash) {
    RTREE_CHECK(a_node != nullptr);
    if (a_node->m_count < MAXNODES) {
      a_node->m_branch[a_node->m_count++] = a_branch;
      return false;
    }
    RTREE_CHECK(a_new_node != nullptr);
    split_node(a_node, a_branch, a_new_node, stash.take(a_node->m_level));
    return true;
  }

  // The branch needing the least growth of its volume to take the box; on
  // equal growth the smaller volume, on a full tie the earlier slot.
  int pick_branch(const Rect& a_rect, const Node* a_node) const {
    int best = 0;
    ELEMTYPEREAL best_increase = 0;
    ELEMTYPEREAL best_area = 0;
    for (int index = 0; index < a_node->m_count; ++index) {
      const Rect& current = a_node->m_branch[index].m_rect;
      const ELEMTYPEREAL area = volume(current);
      const ELEMTYPEREAL increase = volume(combine(a_rect, current)) - area;
      if (index == 0 || increase < best_increase ||
          (increase == best_increase && area < best_area)) {
        best = index;
        best_increase = increase;
        best_area = area;
      }
    }
    return best;
  }

  // Splits a full node and one more branch into the node and a new one,
  // by the quadratic method.
  void split_node(Node* a_node, const Branch& a_branch, Node** a_new_node, Node* fresh) {
    RTREE_CHECK(a_node->m_count == MAXNODES);
    const int level = a_node->m_level;

    PartitionVars vars;
    get_branches(a_node, a_branch, vars);
    choose_partition(vars, MINNODES);
    a_node->m_level = level;
    load_nodes(a_node, fresh, vars);
    RTREE_CHECK((a_node->m_count + fresh->m_count) == vars.m_total);
    *a_new_node = fresh;
  }

  void get_branches(Node* a_node, const Branch& a_branch, PartitionVars& vars) const {
    for (int index = 0; index < MAXNODES; ++index) vars.m_branchBuf[index] = a_node->m_branch[index];
    vars.m_branchBuf[MAXNODES] = a_branch;
    vars.m_coverSplit = vars.m_branchBuf[0].m_rect;
    for (int index = 1; index < MAXNODES + 1; ++index)
      vars.m_coverSplit = combine(vars.m_coverSplit, vars.m_branchBuf[index].m_rect);
    vars.m_coverSplitArea = volume(vars.m_coverSplit);
    a_node->m_count = 0;
    a_node->m_level = -1;
  }

  void choose_partition(PartitionVars& vars, int a_min_fill) const {
    vars.m_total = MAXNODES + 1;
    vars.m_minFill = a_min_fill;
    vars.m_count[0] = vars.m_count[1] = 0;
    vars.m_area[0] = vars.m_area[1] = 0;
    for (int index = 0; index < vars.m_total; ++index) {
      vars.m_taken[index] = false;
      vars.m_partition[index] = -1;
    }

    pick_seeds(vars);

    const int limit = vars.m_total - vars.m_minFill;
    while ((vars.m_count[0] + vars.m_count[1]) < vars.m_total && vars.m_count[0] < limit &&
           vars.m_count[1] < limit) {
      int chosen = -1;
      int better_group = 0;
      ELEMTYPEREAL biggest = 0;
      for (int index = 0; index < vars.m_total; ++index) {
        if (vars.m_partition[index] != -1) continue;
        const Rect& current = vars.m_branchBuf[index].m_rect;
        const ELEMTYPEREAL growth0 = volume(combine(current, vars.m_cover[0])) - vars.m_area[0];
        const ELEMTYPEREAL growth1 = volume(combine(current, vars.m_cover[1])) - vars.m_area[1];
        ELEMTYPEREAL difference = growth1 - growth0;
        int group = 0;
        if (!(difference >= 0)) {
          group = 1;
          difference = -difference;
        }
        if (chosen == -1 || difference > biggest) {
          chosen = index;
          biggest = difference;
          better_group = group;
        } else if (difference == biggest && vars.m_count[group] < vars.m_count[better_group]) {
          chosen = index;
          better_group = group;
        }
      }
      RTREE_CHECK(chosen != -1);
      classify(chosen, better_group, vars);
    }

    // One group is full enough: the rest go to the other one.
    if ((vars.m_count[0] + vars.m_count[1]) < vars.m_total) {
      const int group = vars.m_count[0] >= limit ? 1 : 0;
      for (int index = 0; index < vars.m_total; ++index)
        if (vars.m_partition[index] == -1) classify(index, group, vars);
    }

    RTREE_CHECK((vars.m_count[0] + vars.m_count[1]) == vars.m_total);
    RTREE_CHECK((vars.m_count[0] >= vars.m_minFill) && (vars.m_count[1] >= vars.m_minFill));
  }

  // The pair that would waste the most volume if put together starts the
  // two groups; the first such pair in workspace order wins.
  void pick_seeds(PartitionVars& vars) const {
    ELEMTYPEREAL area[MAXNODES + 1];
    for (int index = 0; index < vars.m_total; ++index)
      area[index] = volume(vars.m_branchBuf[index].m_rect);

    int seed0 = 0;
    int seed1 = 1;
    ELEMTYPEREAL worst = -vars.m_coverSplitArea - 1;
    for (int i = 0; i < vars.m_total - 1; ++i) {
      for (int j = i + 1; j < vars.m_total; ++j) {
        const Rect joined = combine(vars.m_branchBuf[i].m_rect, vars.m_branchBuf[j].m_rect);
        const ELEMTYPEREAL waste = volume(joined) - area[i] - area[j];
        if (waste > worst) {
          worst = waste;
          seed0 = i;
          seed1 = j;
        }
      }
    }
    classify(seed0, 0, vars);
    classify(seed1, 1, vars);
  }

  void classify(int a_index, int a_group, PartitionVars& vars) const {
    RTREE_CHECK(a_index >= 0 && a_index < vars.m_total);
    RTREE_CHECK(!vars.m_taken[a_index]);
    vars.m_partition[a_index] = a_group;
    vars.m_taken[a_index] = true;
    if (vars.m_count[a_group] == 0)
      vars.m_cover[a_group] = vars.m_branchBuf[a_index].m_rect;
    else
      vars.m_cover[a_group] = combine(vars.m_branchBuf[a_index].m_rect, vars.m_cover[a_group]);
    vars.m_area[a_group] = volume(vars.m_cover[a_group]);
    ++vars.m_count[a_group];
  }

  static void load_nodes(Node* a_node_a, Node* a_node_b, const PartitionVars& vars) {
    for (int index = 0; index < vars.m_total; ++index) {
      Node* target = vars.m_partition[index] == 0 ? a_node_a : a_node_b;
      target->m_branch[target->m_count++] = vars.m_branchBuf[index];
    }
  }

  template <class Visit>
  static bool search_recursive(const Node* a_node, const Rect& a_rect, int& a_found, Visit& a_visit) {
    if (a_node->is_internal()) {
      for (int index = 0; index < a_node->m_count; ++index)
        if (overlap(a_rect, a_node->m_branch[index].m_rect))
          if (!search_recursive(a_node->m_branch[index].m_child, a_rect, a_found, a_visit))
            return false;
    } else {
      for (int index = 0; index < a_node->m_count; ++index) {
        if (!overlap(a_rect, a_node->m_branch[index].m_rect)) continue;
        ++a_found;
        if (!a_visit(a_node->m_branch[index].m_data)) return false;
      }
    }
    return true;
  }

  // Removal, with the dissolved under-full nodes gathered for re-insertion.
  bool remove_rect(const Rect& a_rect, const DATATYPE& a_id, Node** a_root) {
    RTREE_CHECK(a_root != nullptr && *a_root != nullptr);
    // At most one dissolved node a level: reserved now, so gathering them
    // cannot fail half-way.
    std::vector<Node*> dissolved;
    dissolved.reserve(static_cast<std::size_t>((*a_root)->m_level) + 1);
    if (!remove_rect_recursive(a_rect, a_id, *a_root, dissolved)) return false;
    // Entries of dissolved nodes go back in at the level they came from
    // (whole subtrees for internal nodes).
    for (std::size_t k = 0; k < dissolved.size(); ++k) {
      Node* node = dissolved[k];
      for (int index = 0; index < node->m_count; ++index)
        insert_branch(node->m_branch[index], a_root, node->m_level);
      free_node(node);
      dissolved[k] = nullptr;
    }
    // A root with a single child gives way to that child.
    while ((*a_root)->is_internal() && (*a_root)->m_count == 1) {
      Node* child = (*a_root)->m_branch[0].m_child;
      free_node(*a_root);
      *a_root = child;
    }
    return true;
  }

  bool remove_rect_recursive(const Rect& a_rect, const DATATYPE& a_id, Node* a_node,
                             std::vector<Node*>& a_dissolved) {
    if (a_node->is_internal()) {
      for (int index = 0; index < a_node->m_count; ++index) {
        Branch& branch = a_node->m_branch[index];
        if (!overlap(a_rect, branch.m_rect)) continue;
        if (!remove_rect_recursive(a_rect, a_id, branch.m_child, a_dissolved)) continue;
        if (branch.m_child->m_count >= MINNODES) {
          branch.m_rect = node_cover(branch.m_child);
        } else {
          a_dissolved.push_back(branch.m_child);
          disconnect_branch(a_node, index);
        }
        return true;
      }
      return false;
    }
    for (int index = 0; index < a_node->m_count; ++index) {
      const Branch& branch = a_node->m_branch[index];
      if (branch.m_data == a_id && overlap(a_rect, branch.m_rect)) {
        disconnect_branch(a_node, index);
        return true;
      }
    }
    return false;
  }

  // The last branch takes the place of the one removed.
  static void disconnect_branch(Node* a_node, int a_index) {
    a_node->m_branch[a_index] = a_node->m_branch[a_node->m_count - 1];
    --a_node->m_count;
  }
};

// The system's search callback: appends the id to the std::vector<int> passed
// as context and lets the search go on.
inline bool rtree_collect_hit(int id, void* context) {
  static_cast<std::vector<int>*>(context)->push_back(id);
  return true;
}
