#pragma once

// Array savers: whole arrays written to save units at output steps, as binary
// head-save records or as formatted text, and the readers of the binary
// records (the fast-forward start reads saved heads back).
//
// A binary head-save record is two writes on a binary unit, little-endian,
// without record markers:
//   header, 44 bytes: TSTP int32, SPER int32, PERTIM float32, TOTIM float32,
//                     text 16 characters, NCOL int32, NROW int32, ILAY int32
//   values:           float32, NCOL x NROW of them (layer form, columns of a
//                     row contiguous) or NROW - NCOL + 1 (node form, where
//                     NCOL and NROW carry the first and last node)
// The times are given in double precision and stored rounded to float32.
// The layer array readers skip exactly this header when an input array is
// given as "(BINARY)".
//
// Formatted saves write an optional label line
//   (1X,2I5,1P,2E15.6,1X,A16,3I6,1X,A20)
// and then the values with the caller's run-time format text: one write per
// row in the layer form, one write of the whole node range in the node form.
//
// Arrays are spans: a layer array holds NCOL x NROW values from its first
// element; a node array holds the whole node array, node 1 first, of which
// the range first node ... last node is saved or read. A range or size that
// does not fit the caller's array stops the run with a message naming it.
//
// A unit a saver writes on is marked as an output unit (array_control.h), so
// that no array control record can read from it while it stays open.

#include <span>
#include <string>
#include <string_view>

namespace sim {

// Size in bytes of the header of a single-precision head-save record.
inline constexpr int HEAD_RECORD_HEADER_BYTES = 44;
// Size of the header of a double-precision record (times as float64).
inline constexpr int HEAD_RECORD_HEADER_BYTES_DOUBLE = 52;

void SAVE_ARRAY_REAL_LAYER_BINARY(std::span<const float> array, std::string_view text, int kstp,
                                  int kper, double pertim, double totim, int ncol, int nrow,
                                  int ilay, int unit);
void SAVE_ARRAY_REAL_NODES_BINARY(std::span<const float> array, std::string_view text, int kstp,
                                  int kper, double pertim, double totim, int first_node,
                                  int last_node, int ilay, int unit);

void SAVE_ARRAY_REAL_LAYER_FORMATTED(std::span<const float> array, std::string_view text,
                                     int kstp, int kper, double pertim, double totim, int ncol,
                                     int nrow, int ilay, int unit, std::string_view format_text,
                                     int label_flag);
void SAVE_ARRAY_INTEGER_LAYER_FORMATTED(std::span<const int> array, std::string_view text,
                                        int kstp, int kper, double pertim, double totim,
                                        int ncol, int nrow, int ilay, int unit,
                                        std::string_view format_text, int label_flag);
void SAVE_ARRAY_REAL_NODES_FORMATTED(std::span<const float> array, std::string_view text,
                                     int kstp, int kper, double pertim, double totim,
                                     int first_node, int last_node, int ilay, int unit,
                                     std::string_view format_text, int label_flag);
void SAVE_ARRAY_INTEGER_NODES_FORMATTED(std::span<const int> array, std::string_view text,
                                        int kstp, int kper, double pertim, double totim,
                                        int first_node, int last_node, int ilay, int unit,
                                        std::string_view format_text, int label_flag);

// Reads one layer-form record of ncol x nrow values. The record's NCOL and
// NROW must be the caller's (else the run stops before anything is stored).
void READ_ARRAY_REAL_LAYER_BINARY(std::span<float> array, std::string& text, int& kstp,
                                  int& kper, double& pertim, double& totim, int ncol, int nrow,
                                  int& ilay, int unit);
// Reads one node-form record into array positions first ... last of its
// header. The range must lie within the array (else the run stops before
// anything is stored).
void READ_ARRAY_REAL_NODES_BINARY(std::span<float> array, std::string& text, int& kstp,
                                  int& kper, double& pertim, double& totim, int& first_node,
                                  int& last_node, int& ilay, int unit);

// The header of a head-save record as read, with the times widened.
struct head_record_header {
  int kstp = 0;
  int kper = 0;
  double pertim = 0.0;
  double totim = 0.0;
  std::string text;
  int ncol = 0;
  int nrow = 0;
  int ilay = 0;
};
// Reads the 44-byte header (times as float32) or the 52-byte header of a
// double-precision record (times as float64).
head_record_header read_head_record_header(int unit, bool double_times = false);

}  // namespace sim
