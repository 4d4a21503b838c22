// The scanbeam clipper. The plane is cut into horizontal beams at every
// vertex height. Inside a beam each edge is a straight piece ordered along x;
// at each beam boundary and at each crossing of two edges inside a beam the
// four quadrants around the point are classified as inside or outside the
// result, and that class decides which vertex is emitted and whether the
// result's open contours are extended, started, closed or merged.
//
// Everything a call builds lives in containers local to the call, linked by
// plain pointers into them; the containers never move their elements once a
// pointer to one is taken (deques, or vectors reserved up front).

#include "cells/clipper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <vector>

namespace {

enum { CLIP = 0, SUBJ = 1 };    // edge types, also indices per operand
enum { ABOVE = 0, BELOW = 1 };  // the two sides of a beam boundary
enum { LEFT = 0, RIGHT = 1 };   // bundle sides and parities

enum bundle_state { UNBUNDLED = 0, BUNDLE_HEAD = 1, BUNDLE_TAIL = 2 };
enum h_state { NH = 0, BH = 1, TH = 2 };  // no, bottom, top horizontal pending

// The vertex classes: tr + 2 tl + 4 br + 8 bl of the quadrants inside.
enum vertex_class {
  EMX = 1,   // external maximum
  ELI = 2,   // external left intermediate
  ERI = 4,   // external right intermediate
  RED = 5,   // right edge
  IMM = 6,   // internal maximum and minimum
  IMN = 7,   // internal minimum
  EMN = 8,   // external minimum
  EMM = 9,   // external maximum and minimum
  LED = 10,  // left edge
  ILI = 11,  // internal left intermediate
  IRI = 13,  // internal right intermediate
  IMX = 14,  // internal maximum
};

// Horizontal state after an edge: row the current state, column
// 2 (exists - 1) + parity (above only, below only, both; left or right).
constexpr h_state next_h_state[3][6] = {
    {BH, TH, TH, BH, NH, NH},
    {NH, NH, NH, NH, TH, TH},
    {NH, NH, NH, NH, BH, BH},
};

struct vertex_node {
  double x;
  double y;
  vertex_node* next;
};

struct out_polygon {
  int active;  // nonzero while a live contour; its vertex count when counted
  int hole;
  vertex_node* left;
  vertex_node* right;
  out_polygon* next;   // the list of every output polygon, newest first
  out_polygon* proxy;  // the one now holding the merged vertex list
};

struct edge_node {
  clip_vertex bot;
  clip_vertex top;
  double xb;  // x at the current beam's bottom
  double xt;  // x at its top
  double dx;  // change of x per unit rise
  int type;
  int bundle[2][2];  // [ABOVE/BELOW][CLIP/SUBJ]
  int bside[2];
  bundle_state bstate[2];
  out_polygon* outp[2];
  edge_node* prev;  // active edge table
  edge_node* next;
  edge_node* pred;  // the edges below and above in its bound
  edge_node* succ;
  edge_node* next_bound;
};

struct lmt_node {
  double y;
  edge_node* first_bound;
  lmt_node* next;
};

struct st_entry {
  edge_node* edge;
  double xb;
  double xt;
  double dx;
};

struct it_entry {
  edge_node* e0;
  edge_node* e1;
  double x;
  double y;  // measured from the beam's bottom
};

struct bounding_box {
  double xmin, ymin, xmax, ymax;
};

bounding_box box_of(const clip_contour& contour) {
  bounding_box box{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const clip_vertex& v : contour.vertex) {
    if (v.x < box.xmin) box.xmin = v.x;
    if (v.y < box.ymin) box.ymin = v.y;
    if (v.x > box.xmax) box.xmax = v.x;
    if (v.y > box.ymax) box.ymax = v.y;
  }
  return box;
}

bool boxes_overlap(const bounding_box& s, const bounding_box& c) {
  return !((s.xmax < c.xmin) || (s.xmin > c.xmax)) && !((s.ymax < c.ymin) || (s.ymin > c.ymax));
}

class scanbeam_clipper {
public:
  scanbeam_clipper(clip_operation operation, const clip_polygon& subject, const clip_polygon& clip)
      : op_(operation), subject_(subject), clip_(clip) {}

  void run(clip_polygon& result);

private:
  clip_operation op_;
  const clip_polygon& subject_;
  const clip_polygon& clip_;

  std::vector<edge_node> edges_[2];
  std::deque<lmt_node> lmt_nodes_;
  lmt_node* lmt_ = nullptr;
  std::vector<double> heights_;  // scanbeam heights, then sorted and unique
  std::deque<out_polygon> polygons_;
  std::deque<vertex_node> vertices_;
  out_polygon* out_list_ = nullptr;
  std::vector<st_entry> st_;
  std::vector<it_entry> it_;

  static bool left_of_or_equal_insert(const edge_node* edge, const edge_node* existing) {
    // True when edge goes in front of existing: ascending x, then ascending
    // dx, equals after the ones already there.
    return edge->bot.x < existing->bot.x || (edge->bot.x == existing->bot.x && edge->dx < existing->dx);
  }

  void mark_isolated(std::vector<char> marked[2]) const;
  void build_lmt(const clip_polygon& operand, int type, const std::vector<char>& marked);
  edge_node** bound_list(double y);
  static void insert_bound(edge_node** list, edge_node* bound);
  static void add_edge_to_aet(edge_node*& aet, edge_node* edge);
  void build_intersection_table(edge_node* aet, double dy);
  void add_st_edge(edge_node* edge, double dy);
  void add_intersection(edge_node* e0, edge_node* e1, double x, double y);
  // True when e1's bundle directly follows e0 in the active edge table.
  static bool side_by_side(const it_entry& crossing) {
    const edge_node* e = crossing.e0->next;
    while (e != nullptr && e != crossing.e1 && e->bstate[ABOVE] == BUNDLE_TAIL) e = e->next;
    return e == crossing.e1;
  }

  vertex_node* new_vertex(double x, double y, vertex_node* next) {
    return &vertices_.emplace_back(vertex_node{x, y, next});
  }
  void add_local_min(edge_node* edge, double x, double y);
  void add_left(out_polygon* p, double x, double y);
  void add_right(out_polygon* p, double x, double y);
  void merge_left(out_polygon* p, out_polygon* q);
  void merge_right(out_polygon* p, out_polygon* q);
  void redirect(out_polygon* from, out_polygon* to);
  void make_result(clip_polygon& result);
};

void scanbeam_clipper::mark_isolated(std::vector<char> marked[2]) const {
  // A contour whose box overlaps no box of the other operand cannot take part
  // in an intersection (neither side) or a difference (the clip side).
  std::vector<bounding_box> s_box, c_box;
  s_box.reserve(subject_.contour.size());
  c_box.reserve(clip_.contour.size());
  for (const clip_contour& c : subject_.contour) s_box.push_back(box_of(c));
  for (const clip_contour& c : clip_.contour) c_box.push_back(box_of(c));

  for (std::size_t c = 0; c < c_box.size(); ++c) {
    bool overlap = false;
    for (std::size_t s = 0; !overlap && s < s_box.size(); ++s) overlap = boxes_overlap(s_box[s], c_box[c]);
    if (!overlap) marked[CLIP][c] = 1;
  }
  if (op_ == clip_intersection) {
    for (std::size_t s = 0; s < s_box.size(); ++s) {
      bool overlap = false;
      for (std::size_t c = 0; !overlap && c < c_box.size(); ++c) overlap = boxes_overlap(s_box[s], c_box[c]);
      if (!overlap) marked[SUBJ][s] = 1;
    }
  }
}

edge_node** scanbeam_clipper::bound_list(double y) {
  lmt_node** link = &lmt_;
  while (*link != nullptr && (*link)->y < y) link = &(*link)->next;
  if (*link == nullptr || (*link)->y != y) {
    lmt_node* node = &lmt_nodes_.emplace_back(lmt_node{y, nullptr, *link});
    *link = node;
  }
  return &(*link)->first_bound;
}

void scanbeam_clipper::insert_bound(edge_node** list, edge_node* bound) {
  while (*list != nullptr && !left_of_or_equal_insert(bound, *list)) list = &(*list)->next_bound;
  bound->next_bound = *list;
  *list = bound;
}

void scanbeam_clipper::build_lmt(const clip_polygon& operand, int type, const std::vector<char>& marked) {
  // Every edge comes from one kept vertex, so the kept vertex count bounds
  // the edge count and the reservation below is never outgrown.
  auto kept = [](const std::vector<clip_vertex>& v, std::size_t i) {
    const std::size_t n = v.size();
    const double prev_y = v[(i + n - 1) % n].y;
    const double next_y = v[(i + 1) % n].y;
    return prev_y != v[i].y || next_y != v[i].y;
  };

  std::size_t total = 0;
  for (std::size_t c = 0; c < operand.contour.size(); ++c) {
    if (marked[c]) continue;
    const std::vector<clip_vertex>& v = operand.contour[c].vertex;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (kept(v, i)) ++total;
  }
  std::vector<edge_node>& edges = edges_[type];
  edges.reserve(total);

  std::vector<clip_vertex> ring;
  for (std::size_t c = 0; c < operand.contour.size(); ++c) {
    if (marked[c]) continue;
    const std::vector<clip_vertex>& v = operand.contour[c].vertex;
    // Vertices inside a horizontal run are dropped.
    ring.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!kept(v, i)) continue;
      ring.push_back(v[i]);
      heights_.push_back(v[i].y);
    }
    const std::size_t n = ring.size();
    if (n == 0) continue;
    auto next_index = [n](std::size_t i) { return (i + 1) % n; };
    auto prev_index = [n](std::size_t i) { return (i + n - 1) % n; };

    // Builds the bound rising from vertex min, stepping with step while the
    // next vertex is strictly higher.
    auto make_bound = [&](std::size_t min, auto step) {
      std::size_t count = 1;
      std::size_t max = step(min);
      while (ring[step(max)].y > ring[max].y) {
        ++count;
        max = step(max);
      }
      if (edges.size() + count > edges.capacity()) throw std::logic_error("clipper edge table overrun");
      const std::size_t first = edges.size();
      std::size_t at = min;
      for (std::size_t i = 0; i < count; ++i) {
        edge_node e{};
        e.bot = ring[at];
        at = step(at);
        e.top = ring[at];
        e.xb = e.bot.x;
        e.dx = (e.top.x - e.bot.x) / (e.top.y - e.bot.y);
        e.type = type;
        e.bside[CLIP] = (op_ == clip_difference) ? RIGHT : LEFT;
        e.bside[SUBJ] = LEFT;
        e.bstate[ABOVE] = e.bstate[BELOW] = UNBUNDLED;
        edges.push_back(e);
      }
      for (std::size_t i = 0; i < count; ++i) {
        edge_node& e = edges[first + i];
        e.pred = i > 0 ? &edges[first + i - 1] : nullptr;
        e.succ = i + 1 < count ? &edges[first + i + 1] : nullptr;
      }
      insert_bound(bound_list(ring[min].y), &edges[first]);
    };

    // Forward pass: local minima whose bound follows the ring onwards.
    for (std::size_t min = 0; min < n; ++min)
      if (ring[prev_index(min)].y >= ring[min].y && ring[next_index(min)].y > ring[min].y)
        make_bound(min, next_index);
    // Reverse pass: local minima whose bound follows the ring backwards.
    for (std::size_t min = 0; min < n; ++min)
      if (ring[prev_index(min)].y > ring[min].y && ring[next_index(min)].y >= ring[min].y)
        make_bound(min, prev_index);
  }
}

void scanbeam_clipper::add_edge_to_aet(edge_node*& aet, edge_node* edge) {
  // Ascending xb, then ascending dx, equals after the ones already there.
  edge_node* prev = nullptr;
  edge_node* at = aet;
  while (at != nullptr && !(edge->xb < at->xb || (edge->xb == at->xb && edge->dx < at->dx))) {
    prev = at;
    at = at->next;
  }
  edge->prev = prev;
  edge->next = at;
  if (at != nullptr) at->prev = edge;
  if (prev != nullptr)
    prev->next = edge;
  else
    aet = edge;
}

void scanbeam_clipper::add_intersection(edge_node* e0, edge_node* e1, double x, double y) {
  // Ascending y; an equal y goes after the entries already there.
  auto at = std::upper_bound(it_.begin(), it_.end(), y,
                             [](double value, const it_entry& entry) { return value < entry.y; });
  it_.insert(at, it_entry{e0, e1, x, y});
}

void scanbeam_clipper::add_st_edge(edge_node* edge, double dy) {
  // The sorted edge table runs in descending xt from its head (index 0). The
  // new edge is compared from the head on; each node it has to pass crosses
  // it inside the beam.
  std::size_t k = 0;
  for (; k < st_.size(); ++k) {
    const st_entry& node = st_[k];
    const double den = (node.xt - node.xb) - (edge->xt - edge->xb);
    if (edge->xt >= node.xt || edge->dx == node.dx || std::fabs(den) <= DBL_EPSILON) break;
    const double r = (edge->xb - node.xb) / den;
    const double x = node.xb + r * (node.xt - node.xb);
    const double y = r * dy;
    add_intersection(node.edge, edge, x, y);
  }
  st_.insert(st_.begin() + static_cast<std::ptrdiff_t>(k), st_entry{edge, edge->xb, edge->xt, edge->dx});
}

void scanbeam_clipper::build_intersection_table(edge_node* aet, double dy) {
  it_.clear();
  st_.clear();
  for (edge_node* edge = aet; edge != nullptr; edge = edge->next)
    if (edge->bstate[ABOVE] == BUNDLE_HEAD || edge->bundle[ABOVE][CLIP] || edge->bundle[ABOVE][SUBJ])
      add_st_edge(edge, dy);
  st_.clear();
}

void scanbeam_clipper::add_local_min(edge_node* edge, double x, double y) {
  out_polygon* p = &polygons_.emplace_back();
  p->active = 1;
  p->hole = 0;
  p->proxy = p;
  p->next = out_list_;
  p->left = p->right = new_vertex(x, y, nullptr);
  out_list_ = p;
  edge->outp[ABOVE] = p;
}

void scanbeam_clipper::add_left(out_polygon* p, double x, double y) {
  if (p == nullptr) return;
  out_polygon* target = p->proxy;
  target->left = new_vertex(x, y, target->left);
}

void scanbeam_clipper::add_right(out_polygon* p, double x, double y) {
  if (p == nullptr) return;
  out_polygon* target = p->proxy;
  vertex_node* v = new_vertex(x, y, nullptr);
  target->right->next = v;
  target->right = v;
}

void scanbeam_clipper::redirect(out_polygon* from, out_polygon* to) {
  for (out_polygon& polygon : polygons_) {
    if (polygon.proxy == from) {
      polygon.active = 0;
      polygon.proxy = to;
    }
  }
}

void scanbeam_clipper::merge_left(out_polygon* p, out_polygon* q) {
  if (p == nullptr || q == nullptr) return;
  q->proxy->hole = 1;
  if (p->proxy != q->proxy) {
    // p's vertices go in front of q's.
    out_polygon* from = p->proxy;
    out_polygon* to = q->proxy;
    from->right->next = to->left;
    to->left = from->left;
    redirect(from, to);
  }
}

void scanbeam_clipper::merge_right(out_polygon* p, out_polygon* q) {
  if (p == nullptr || q == nullptr) return;
  q->proxy->hole = 0;
  if (p->proxy != q->proxy) {
    // p's vertices go after q's.
    out_polygon* from = p->proxy;
    out_polygon* to = q->proxy;
    to->right->next = from->left;
    to->right = from->right;
    redirect(from, to);
  }
}

void scanbeam_clipper::make_result(clip_polygon& result) {
  clip_polygon made;
  std::size_t contours = 0;
  for (out_polygon* p = out_list_; p != nullptr; p = p->next) {
    if (!p->active) continue;
    int count = 0;
    for (vertex_node* v = p->proxy->left; v != nullptr; v = v->next) ++count;
    // Fewer than three vertices enclose nothing.
    if (count > 2) {
      p->active = count;
      ++contours;
    } else {
      p->active = 0;
    }
  }
  if (contours > 0) {
    made.hole.reserve(contours);
    made.contour.reserve(contours);
    for (out_polygon* p = out_list_; p != nullptr; p = p->next) {
      if (!p->active) continue;
      made.hole.push_back(p->proxy->hole);
      clip_contour& contour = made.contour.emplace_back();
      contour.vertex.resize(static_cast<std::size_t>(p->active));
      // The list is written from the last position down to the first.
      std::size_t position = contour.vertex.size();
      for (vertex_node* v = p->proxy->left; v != nullptr && position > 0; v = v->next)
        contour.vertex[--position] = clip_vertex{v->x, v->y};
    }
  }
  result = std::move(made);
}

void scanbeam_clipper::run(clip_polygon& result) {
  const bool no_subject = subject_.contour.empty();
  const bool no_clip = clip_.contour.empty();
  if ((no_subject && no_clip) ||
      (no_subject && (op_ == clip_intersection || op_ == clip_difference)) ||
      (no_clip && op_ == clip_intersection)) {
    result.release();
    return;
  }

  // Nothing sensible comes of a coordinate that is not a finite number (and
  // the heights could not even be sorted): such operands give no result.
  for (const clip_polygon* operand : {&subject_, &clip_})
    for (const clip_contour& contour : operand->contour)
      for (const clip_vertex& v : contour.vertex)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
          result.release();
          return;
        }

  std::vector<char> marked[2];
  marked[CLIP].assign(clip_.contour.size(), 0);
  marked[SUBJ].assign(subject_.contour.size(), 0);
  if ((op_ == clip_intersection || op_ == clip_difference) && !no_subject && !no_clip) mark_isolated(marked);

  build_lmt(subject_, SUBJ, marked[SUBJ]);
  build_lmt(clip_, CLIP, marked[CLIP]);
  if (lmt_ == nullptr) {
    result.release();
    return;
  }

  // The scanbeam table: every distinct kept vertex height in ascending order
  // (the first of equal heights stays, as -0 and 0 compare equal).
  std::stable_sort(heights_.begin(), heights_.end());
  heights_.erase(std::unique(heights_.begin(), heights_.end()), heights_.end());
  const std::vector<double>& sbt = heights_;

  int parity[2] = {LEFT, LEFT};
  if (op_ == clip_difference) parity[CLIP] = RIGHT;

  edge_node* aet = nullptr;
  // The contour being extended along a boundary pass; carried on from pass to
  // pass like the parities.
  out_polygon* cf = nullptr;
  lmt_node* local_min = lmt_;
  double yt = 0.0;
  double dy = 0.0;

  for (std::size_t scanbeam = 0; scanbeam < sbt.size();) {
    const double yb = sbt[scanbeam++];
    const bool more = scanbeam < sbt.size();
    if (more) {
      yt = sbt[scanbeam];
      dy = yt - yb;
    }

    // Bounds starting at this height join the active edge table.
    if (local_min != nullptr && local_min->y == yb) {
      for (edge_node* edge = local_min->first_bound; edge != nullptr; edge = edge->next_bound)
        add_edge_to_aet(aet, edge);
      local_min = local_min->next;
    }

    double px = -DBL_MAX;

    // Coincident edges above the boundary form bundles, the last edge the head.
    edge_node* e0 = aet;
    for (edge_node* edge = aet; edge != nullptr; edge = edge->next) {
      const int own = edge->type;
      edge->bundle[ABOVE][own] = (edge->top.y != yb);
      edge->bundle[ABOVE][!own] = 0;
      edge->bstate[ABOVE] = UNBUNDLED;
      if (edge == aet || !edge->bundle[ABOVE][own]) continue;
      if (std::fabs(e0->xb - edge->xb) <= DBL_EPSILON && std::fabs(e0->dx - edge->dx) <= DBL_EPSILON &&
          e0->top.y != yb) {
        edge->bundle[ABOVE][own] ^= e0->bundle[ABOVE][own];
        edge->bundle[ABOVE][!own] = e0->bundle[ABOVE][!own];
        edge->bstate[ABOVE] = BUNDLE_HEAD;
        e0->bundle[ABOVE][CLIP] = 0;
        e0->bundle[ABOVE][SUBJ] = 0;
        e0->bstate[ABOVE] = BUNDLE_TAIL;
      }
      e0 = edge;
    }

    // The boundary: classify each contributing bundle's vertex.
    int horiz[2] = {NH, NH};
    for (edge_node* edge = aet; edge != nullptr; edge = edge->next) {
      int exists[2];
      exists[CLIP] = edge->bundle[ABOVE][CLIP] + (edge->bundle[BELOW][CLIP] << 1);
      exists[SUBJ] = edge->bundle[ABOVE][SUBJ] + (edge->bundle[BELOW][SUBJ] << 1);
      if (!exists[CLIP] && !exists[SUBJ]) continue;

      edge->bside[CLIP] = parity[CLIP];
      edge->bside[SUBJ] = parity[SUBJ];

      const int pc = parity[CLIP], ps = parity[SUBJ];
      const int hc = horiz[CLIP] != NH, hs = horiz[SUBJ] != NH;
      const int ac = edge->bundle[ABOVE][CLIP], as = edge->bundle[ABOVE][SUBJ];
      const int bc = edge->bundle[BELOW][CLIP], bs = edge->bundle[BELOW][SUBJ];
      const bool xc = exists[CLIP] != 0, xs = exists[SUBJ] != 0;
      bool contributing = false;
      int br = 0, bl = 0, tr = 0, tl = 0;
      switch (op_) {
        case clip_difference:
        case clip_intersection:
          contributing = (xc && (ps || hs)) || (xs && (pc || hc)) || (xc && xs && pc == ps);
          br = pc && ps;
          bl = (pc ^ ac) && (ps ^ as);
          tr = (pc ^ hc) && (ps ^ hs);
          tl = (pc ^ hc ^ bc) && (ps ^ hs ^ bs);
          break;
        case clip_exclusive_or:
          contributing = xc || xs;
          br = pc ^ ps;
          bl = (pc ^ ac) ^ (ps ^ as);
          tr = (pc ^ hc) ^ (ps ^ hs);
          tl = (pc ^ hc ^ bc) ^ (ps ^ hs ^ bs);
          break;
        case clip_union:
          contributing = (xc && (!ps || hs)) || (xs && (!pc || hc)) || (xc && xs && pc == ps);
          br = pc || ps;
          bl = (pc ^ ac) || (ps ^ as);
          tr = (pc ^ hc) || (ps ^ hs);
          tl = (pc ^ hc ^ bc) || (ps ^ hs ^ bs);
          break;
      }

      parity[CLIP] ^= ac;
      parity[SUBJ] ^= as;
      if (exists[CLIP])
        horiz[CLIP] = next_h_state[horiz[CLIP]][((exists[CLIP] - 1) << 1) + parity[CLIP]];
      if (exists[SUBJ])
        horiz[SUBJ] = next_h_state[horiz[SUBJ]][((exists[SUBJ] - 1) << 1) + parity[SUBJ]];

      if (!contributing) continue;
      const double x = edge->xb;
      switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
        case EMN:
        case IMN:
          add_local_min(edge, x, yb);
          px = x;
          cf = edge->outp[ABOVE];
          break;
        case ERI:
          if (x != px) {
            add_right(cf, x, yb);
            px = x;
          }
          edge->outp[ABOVE] = cf;
          cf = nullptr;
          break;
        case ELI:
          add_left(edge->outp[BELOW], x, yb);
          px = x;
          cf = edge->outp[BELOW];
          break;
        case EMX:
          if (x != px) {
            add_left(cf, x, yb);
            px = x;
          }
          merge_right(cf, edge->outp[BELOW]);
          cf = nullptr;
          break;
        case ILI:
          if (x != px) {
            add_left(cf, x, yb);
            px = x;
          }
          edge->outp[ABOVE] = cf;
          cf = nullptr;
          break;
        case IRI:
          add_right(edge->outp[BELOW], x, yb);
          px = x;
          cf = edge->outp[BELOW];
          edge->outp[BELOW] = nullptr;
          break;
        case IMX:
          if (x != px) {
            add_right(cf, x, yb);
            px = x;
          }
          merge_left(cf, edge->outp[BELOW]);
          cf = nullptr;
          edge->outp[BELOW] = nullptr;
          break;
        case IMM:
          if (x != px) {
            add_right(cf, x, yb);
            px = x;
          }
          merge_left(cf, edge->outp[BELOW]);
          edge->outp[BELOW] = nullptr;
          add_local_min(edge, x, yb);
          cf = edge->outp[ABOVE];
          break;
        case EMM:
          if (x != px) {
            add_left(cf, x, yb);
            px = x;
          }
          merge_right(cf, edge->outp[BELOW]);
          edge->outp[BELOW] = nullptr;
          add_local_min(edge, x, yb);
          cf = edge->outp[ABOVE];
          break;
        case LED:
          if (edge->bot.y == yb) add_left(edge->outp[BELOW], x, yb);
          edge->outp[ABOVE] = edge->outp[BELOW];
          px = x;
          break;
        case RED:
          if (edge->bot.y == yb) add_right(edge->outp[BELOW], x, yb);
          edge->outp[ABOVE] = edge->outp[BELOW];
          px = x;
          break;
        default:
          break;
      }
    }

    // Edges ending here leave; the others get their x at the beam's top.
    for (edge_node* edge = aet; edge != nullptr; edge = edge->next) {
      if (edge->top.y == yb) {
        edge_node* prev_edge = edge->prev;
        edge_node* next_edge = edge->next;
        if (prev_edge != nullptr)
          prev_edge->next = next_edge;
        else
          aet = next_edge;
        if (next_edge != nullptr) next_edge->prev = prev_edge;
        // A leaving bundle head hands its output to the tail before it.
        if (edge->bstate[BELOW] == BUNDLE_HEAD && prev_edge != nullptr &&
            prev_edge->bstate[BELOW] == BUNDLE_TAIL) {
          prev_edge->outp[BELOW] = edge->outp[BELOW];
          prev_edge->bstate[BELOW] = UNBUNDLED;
          if (prev_edge->prev != nullptr && prev_edge->prev->bstate[BELOW] == BUNDLE_TAIL)
            prev_edge->bstate[BELOW] = BUNDLE_HEAD;
        }
      } else if (edge->top.y == yt) {
        edge->xt = edge->top.x;
      } else {
        edge->xt = edge->bot.x + edge->dx * (yt - edge->bot.y);
      }
    }

    if (!more) break;

    // Inside the beam: the crossings of the edges, lowest first.
    build_intersection_table(aet, dy);
    for (std::size_t k = 0; k < it_.size(); ++k) {
      // Where several edges cross at one point, the order by height alone can
      // name two bundles that are no longer side by side; a later crossing
      // whose bundles are is taken first, so every exchange stays a swap of
      // neighbours and the table stays ordered along x.
      if (!side_by_side(it_[k])) {
        for (std::size_t j = k + 1; j < it_.size(); ++j) {
          if (side_by_side(it_[j])) {
            std::swap(it_[k], it_[j]);
            break;
          }
        }
      }
      const it_entry& crossing = it_[k];
      edge_node* c0 = crossing.e0;
      edge_node* c1 = crossing.e1;
      if ((c0->bundle[ABOVE][CLIP] || c0->bundle[ABOVE][SUBJ]) &&
          (c1->bundle[ABOVE][CLIP] || c1->bundle[ABOVE][SUBJ])) {
        out_polygon* p = c0->outp[ABOVE];
        out_polygon* q = c1->outp[ABOVE];
        const double ix = crossing.x;
        const double iy = crossing.y + yb;
        int in[2];
        for (int t = CLIP; t <= SUBJ; ++t)
          in[t] = (c0->bundle[ABOVE][t] && !c0->bside[t]) || (c1->bundle[ABOVE][t] && c1->bside[t]) ||
                  (!c0->bundle[ABOVE][t] && !c1->bundle[ABOVE][t] && c0->bside[t] && c1->bside[t]);
        const int ic = in[CLIP], is = in[SUBJ];
        const int a0c = c0->bundle[ABOVE][CLIP], a0s = c0->bundle[ABOVE][SUBJ];
        const int a1c = c1->bundle[ABOVE][CLIP], a1s = c1->bundle[ABOVE][SUBJ];
        int tr = 0, tl = 0, br = 0, bl = 0;
        switch (op_) {
          case clip_difference:
          case clip_intersection:
            tr = ic && is;
            tl = (ic ^ a1c) && (is ^ a1s);
            br = (ic ^ a0c) && (is ^ a0s);
            bl = (ic ^ a1c ^ a0c) && (is ^ a1s ^ a0s);
            break;
          case clip_exclusive_or:
            tr = ic ^ is;
            tl = (ic ^ a1c) ^ (is ^ a1s);
            br = (ic ^ a0c) ^ (is ^ a0s);
            bl = (ic ^ a1c ^ a0c) ^ (is ^ a1s ^ a0s);
            break;
          case clip_union:
            tr = ic || is;
            tl = (ic ^ a1c) || (is ^ a1s);
            br = (ic ^ a0c) || (is ^ a0s);
            bl = (ic ^ a1c ^ a0c) || (is ^ a1s ^ a0s);
            break;
        }
        switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
          case EMN:
          case IMN:
            add_local_min(c0, ix, iy);
            c1->outp[ABOVE] = c0->outp[ABOVE];
            break;
          case ERI:
            if (p != nullptr) {
              add_right(p, ix, iy);
              c1->outp[ABOVE] = p;
              c0->outp[ABOVE] = nullptr;
            }
            break;
          case ELI:
            if (q != nullptr) {
              add_left(q, ix, iy);
              c0->outp[ABOVE] = q;
              c1->outp[ABOVE] = nullptr;
            }
            break;
          case EMX:
            if (p != nullptr && q != nullptr) {
              add_left(p, ix, iy);
              merge_right(p, q);
              c0->outp[ABOVE] = nullptr;
              c1->outp[ABOVE] = nullptr;
            }
            break;
          case ILI:
            if (p != nullptr) {
              add_left(p, ix, iy);
              c1->outp[ABOVE] = p;
              c0->outp[ABOVE] = nullptr;
            }
            break;
          case IRI:
            if (q != nullptr) {
              add_right(q, ix, iy);
              c0->outp[ABOVE] = q;
              c1->outp[ABOVE] = nullptr;
            }
            break;
          case IMX:
            if (p != nullptr && q != nullptr) {
              add_right(p, ix, iy);
              merge_left(p, q);
              c0->outp[ABOVE] = nullptr;
              c1->outp[ABOVE] = nullptr;
            }
            break;
          case IMM:
            if (p != nullptr && q != nullptr) {
              add_right(p, ix, iy);
              merge_left(p, q);
              add_local_min(c0, ix, iy);
              c1->outp[ABOVE] = c0->outp[ABOVE];
            }
            break;
          case EMM:
            if (p != nullptr && q != nullptr) {
              add_left(p, ix, iy);
              merge_right(p, q);
              add_local_min(c0, ix, iy);
              c1->outp[ABOVE] = c0->outp[ABOVE];
            }
            break;
          default:
            break;
        }
      }

      // Crossing an edge moves the other one to its far side.
      if (c0->bundle[ABOVE][CLIP]) c1->bside[CLIP] = !c1->bside[CLIP];
      if (c1->bundle[ABOVE][CLIP]) c0->bside[CLIP] = !c0->bside[CLIP];
      if (c0->bundle[ABOVE][SUBJ]) c1->bside[SUBJ] = !c1->bside[SUBJ];
      if (c1->bundle[ABOVE][SUBJ]) c0->bside[SUBJ] = !c0->bside[SUBJ];

      // c0's bundle (c0 and the tails right before it) moves to just after
      // c1; with c1's bundle next to it, the two bundles exchange places.
      edge_node* first0 = c0;
      if (c0->bstate[ABOVE] == BUNDLE_HEAD)
        while (first0->prev != nullptr && first0->prev->bstate[ABOVE] == BUNDLE_TAIL) first0 = first0->prev;
      if (c0->next == nullptr) continue;  // c1 cannot lie after c0; leave the table whole
      edge_node* before = first0->prev;
      edge_node* after0 = c0->next;
      // Unlink first0 .. c0.
      if (before != nullptr)
        before->next = after0;
      else
        aet = after0;
      after0->prev = before;
      // Link it in after c1.
      edge_node* after1 = c1->next;
      c1->next = first0;
      first0->prev = c1;
      c0->next = after1;
      if (after1 != nullptr) after1->prev = c0;
    }

    // Edges reaching the beam's top hand over to their successors.
    for (edge_node* edge = aet, *next_edge = nullptr; edge != nullptr; edge = next_edge) {
      next_edge = edge->next;
      edge_node* succ = edge->succ;
      if (edge->top.y == yt && succ != nullptr) {
        succ->outp[BELOW] = edge->outp[ABOVE];
        succ->bstate[BELOW] = edge->bstate[ABOVE];
        succ->bundle[BELOW][CLIP] = edge->bundle[ABOVE][CLIP];
        succ->bundle[BELOW][SUBJ] = edge->bundle[ABOVE][SUBJ];
        edge_node* prev_edge = edge->prev;
        if (prev_edge != nullptr)
          prev_edge->next = succ;
        else
          aet = succ;
        if (next_edge != nullptr) next_edge->prev = succ;
        succ->prev = prev_edge;
        succ->next = next_edge;
      } else {
        edge->outp[BELOW] = edge->outp[ABOVE];
        edge->bstate[BELOW] = edge->bstate[ABOVE];
        edge->bundle[BELOW][CLIP] = edge->bundle[ABOVE][CLIP];
        edge->bundle[BELOW][SUBJ] = edge->bundle[ABOVE][SUBJ];
        edge->xb = edge->xt;
      }
      edge->outp[ABOVE] = nullptr;
    }
  }

  make_result(result);
}

}  // namespace

void polygon_clip(clip_operation operation, const clip_polygon& subject, const clip_polygon& clip,
                  clip_polygon& result) {
  scanbeam_clipper clipper(operation, subject, clip);
  clipper.run(result);
}
