// The QUARLEN section: its settings, their errors, the tables and the
// console summary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "loader/quarlen_model.h"
#include "shell/console.h"
#include "support/console_capture.h"
#include "support/log_helpers.h"

namespace {

// The smallest section the constructor accepts without an error. It is returned by value, so a
// test can replace or add members without affecting another test.
Json::Value minimal_section() {
  return parse_json(R"({"NAME_FILE": "a.b.nam", "GSF_FILE": {"TYPE": "GSF_V.1.1.0", "FILE_NAME": "g.gsf"},
                        "THREAD_COUNT": 1})");
}

// One row of the error table: a change to the minimal section and the exact message and action it
// must log. The name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
struct section_error_case {
  const char* name;
  const char* change;  // members replacing those of the minimal section
  const char* message;
  const char* action;
};

class QuarlenSectionErrors : public ::testing::TestWithParam<section_error_case> {};

// Constructs the model from a section with one fault and checks only what the constructor leaves
// behind: the flag, the two log texts, and no sign of threads having started.
TEST_P(QuarlenSectionErrors, RecordsTheErrorAndStartsNoThread) {
  const section_error_case& c = GetParam();
  Json::Value section = minimal_section();
  const Json::Value change = parse_json(c.change);
  // getMemberNames needs an object, so a mistyped row stops here and shows its text.
  ASSERT_TRUE(change.isObject()) << c.change;
  // Members are replaced whole, not merged: a GSF_FILE with only FILE_NAME loses the minimal
  // section's TYPE, which is what gsf_type_missing relies on. A null stays in the section as a
  // null member and must be reported like an absent one.
  for (const std::string& key : change.getMemberNames()) section[key] = change[key];
  // Set after the row's members so that no row can override it. A valid section with this count
  // prints the line searched for below, so its absence shows that the constructor gave up before
  // starting threads.
  section["THREAD_COUNT"] = 2;
  // Must exist before the model, because the constructor itself prints.
  console_capture console;
  cls_quarlen model(section);
  EXPECT_TRUE(model.error_flag);
  EXPECT_EQ(model.log["Error(s)"]["Message"].asString(), c.message);
  EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(), c.action);
  EXPECT_EQ(console.str().find("processing threads initialized"), std::string::npos);
  // A valid section logs its model type, so a missing entry shows that the error ended the setup
  // early.
  EXPECT_FALSE(model.log.isMember("Model type"));
}

const char* const manual = "See manual for details.";
const char* const precision_text_message =
    "OUTPUT_PRECISION must be a text naming the precision of the model's head-save and budget files: SINGLE or "
    "DOUBLE.";

// The first two rows fix the order of the IFACE checks: XYZ with the bad code 3 is reported for
// its value, and only with the good code 6 for its key.
INSTANTIATE_TEST_SUITE_P(
    Table, QuarlenSectionErrors,
    ::testing::Values(
        section_error_case{"value_before_key", R"({"IFACE": [{"XYZ": 3}]})",
                           "Unknown IFACE value. IFACE must be one of 0, 2, 5, 6, or 7.", manual},
        section_error_case{"unknown_key", R"({"IFACE": [{"XYZ": 6}]})", "Unsupported IFACE key: XYZ.",
                           "See manual for supported IFACE options."},
        section_error_case{"iface_not_array", R"({"IFACE": {"WEL": 6}})",
                           "When IFACE is specified it must be a vector.", manual},
        section_error_case{"iface_code_text", R"({"IFACE": [{"WEL": "6"}]})",
                           "Unknown IFACE value. IFACE must be one of 0, 2, 5, 6, or 7.", manual},
        section_error_case{"options_not_array", R"({"OPTIONS": "provide_connection"})",
                           "QUARLEN OPTIONS must be specified as an array.", manual},
        section_error_case{"gsf_lower_case", R"({"GSF_FILE": {"TYPE": "gsf_v.1.1.0", "FILE_NAME": "g.gsf"}})",
                           "This version of kor-VANTEXI only supports GSF v.1.1.0.",
                           "Please convert using program ravizAVERUV.exe. See manual for details."},
        section_error_case{"gsf_missing", R"({"GSF_FILE": null})", "GSF_FILE must be specified.", manual},
        section_error_case{"gsf_type_missing", R"({"GSF_FILE": {"FILE_NAME": "g.gsf"}})",
                           "TYPE must be specified for GSF_FILE.", manual},
        section_error_case{"gsf_name_missing", R"({"GSF_FILE": {"TYPE": "GSF_V.1.1.0"}})",
                           "FILE_NAME must be specified for GSF_FILE.", manual},
        section_error_case{"name_not_set", R"({"NAME_FILE": "NOT_SET"})", "NAME_FILE must be specified.", manual},
        section_error_case{"name_absent", R"({"NAME_FILE": null})", "NAME_FILE must be specified.", manual},
        // A number where a text belongs is read in the log's number forms;
        // an array or an object is refused with the value model's reason.
        section_error_case{"name_array", R"({"NAME_FILE": ["a.nam"]})",
                           "NAME_FILE cannot be read as a text: Type is not convertible to string.", manual},
        section_error_case{"gsf_type_number", R"({"GSF_FILE": {"TYPE": 1, "FILE_NAME": "g.gsf"}})",
                           "This version of kor-VANTEXI only supports GSF v.1.1.0.",
                           "Please convert using program ravizAVERUV.exe. See manual for details."},
        section_error_case{"gsf_name_object", R"({"GSF_FILE": {"TYPE": "GSF_V.1.1.0", "FILE_NAME": {}}})",
                           "GSF_FILE: FILE_NAME cannot be read as a text: Type is not convertible to string.",
                           manual},
        section_error_case{"gsf_not_object", R"({"GSF_FILE": "g.gsf"})",
                           "GSF_FILE must be an object with the texts TYPE and FILE_NAME.", manual},
        // A number names no precision (4 bytes would read as double).
        section_error_case{"precision_integer", R"({"OUTPUT_PRECISION": 4})", precision_text_message, manual},
        section_error_case{"precision_real", R"({"OUTPUT_PRECISION": 2.5})", precision_text_message, manual},
        section_error_case{"precision_array", R"({"OUTPUT_PRECISION": ["single"]})", precision_text_message,
                           manual},
        section_error_case{"option_array", R"({"OPTIONS": ["provide_connection", [7]]})",
                           "An entry of OPTIONS cannot be read as a text: Type is not convertible to string.",
                           manual}),
    [](const ::testing::TestParamInfo<section_error_case>& info) { return std::string(info.param.name); });

TEST(QuarlenSettings, NumbersGivenForTextsAreReadInTheLogsNumberForms) {
  Json::Value section = minimal_section();
  section["NAME_FILE"] = 5;
  // Each entry is turned into a text before it is compared with the known options, so a number or
  // a boolean ends as an ignored option, not as an error.
  section["OPTIONS"] = parse_json("[2.5, -7, true]");
  console_capture console;
  cls_quarlen model(section);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  // The text "5" has no dot, so the whole of it is the base name.
  EXPECT_EQ(model.model_base_name, "5");
  EXPECT_EQ(model.log["NAME file"].asString(), "5");
  EXPECT_EQ(model.log["Option(s)"],
            parse_json(R"(["Ignoring unknown option 2.50000000e+000", "Ignoring unknown option -7",
                           "Ignoring unknown option true"])"));
  EXPECT_FALSE(model.provide_connection);
}

TEST(QuarlenSettings, TablesKeysAndLogOfAValidSection) {
  Json::Value section = minimal_section();
  section["OUTPUT_PRECISION"] = "Double";
  // Keys are matched whatever their case. Four entries give three table rows, because the table is
  // keyed by budget text and two of the packages have the same one.
  section["IFACE"] = parse_json(R"([{"str": 6}, {"SFR": 2}, {"Lak": 5}, {"CHD": 0}])");
  section["OPTIONS"] = parse_json(R"(["Provide_Connection", "Fast"])");
  section["THREAD_COUNT"] = 2;
  console_capture console;
  cls_quarlen model(section);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.model_base_name, "a");
  EXPECT_EQ(model.model_type, 2);
  EXPECT_EQ(model.output_precision, "double");
  // STR and SFR share their budget text: the later code wins for both.
  EXPECT_EQ(model.iface_by_budget_text.at("STREAM LEAKAGE"), 2);
  // The two spaces belong to the key; with one, at() would throw.
  EXPECT_EQ(model.iface_by_budget_text.at("LAKE  SEEPAGE"), 5);
  // Code 0 is stored like the others, not taken for a missing entry.
  EXPECT_EQ(model.iface_by_budget_text.at("CONSTANT HEAD"), 0);
  EXPECT_EQ(model.iface_by_budget_text.size(), 3u);
  EXPECT_TRUE(model.provide_connection);
  // Options are logged in their input order and in lower case, the unknown one included.
  EXPECT_EQ(model.log["Option(s)"], parse_json(R"(["provide_connection", "Ignoring unknown option fast"])"));
  EXPECT_EQ(model.log["NAME file"].asString(), "a.b.nam");
  EXPECT_EQ(model.log["GSF file"].asString(), "g.gsf");
  EXPECT_EQ(model.log["Output precision"].asString(), "double");
  EXPECT_EQ(model.log["Model type"].asString(), "QUARLEN");
  EXPECT_EQ(model.worker_threads.size(), 2u);
  EXPECT_NE(console.str().find("( 2 CBB/HDS processing threads initialized)"), std::string::npos);

  // The numbers used below exceed the 18 entries, so they are keys with gaps between them, not
  // positions.
  ASSERT_EQ(model.package_names.size(), 18u);
  EXPECT_EQ(model.package_names.at(50), "MNW2");
  EXPECT_EQ(model.package_names.at(52), "MNW1");
  EXPECT_EQ(model.package_budget_texts.at("MNW1"), "MNW");
  EXPECT_EQ(model.package_budget_texts.at("DRT"), "DRAINS (DRT)");
  EXPECT_EQ(model.package_budget_texts.at("QRT"), "SINKS (QRT)");
  EXPECT_EQ(model.package_budget_texts.at("GHB"), "HEAD DEP BOUNDS");
  EXPECT_EQ(model.package_budget_texts.at("STR"), model.package_budget_texts.at("SFR"));
  EXPECT_EQ(model.iface_descriptions.at(2), "2 - side face, determined by kor-VANTEXI");
  EXPECT_EQ(model.iface_descriptions.at(0), "0 - internal sink/source, with well correction");
}

// The cut ignores folder separators: "dir.v2/model.nam" gives "dir", and ".nam" gives an empty
// base name.
TEST(QuarlenSettings, BaseNameEndsAtTheFirstDotAnywhere) {
  for (const auto& [name, base] : {std::pair{"model.nam", "model"}, std::pair{"dir.v2/model.nam", "dir"},
                                   std::pair{"plain", "plain"}, std::pair{".nam", ""}}) {
    Json::Value section = minimal_section();
    section["NAME_FILE"] = name;
    cls_quarlen model(section);
    EXPECT_EQ(model.model_base_name, base) << name;
  }
}

TEST(QuarlenSettings, PrintSummaryRuleIsTheWidestNamePlus42) {
  Json::Value section = minimal_section();
  section["NAME_FILE"] = "a_long_model_name.nam";  // 21 characters
  cls_quarlen model(section);
  ASSERT_FALSE(model.error_flag);
  // The colour switch is shared by the whole program. It is turned off so that the output can be
  // compared as plain text, and put back before the checks so that later tests find it unchanged.
  const bool saved = colour_enabled;
  colour_enabled = false;
  std::ostringstream out;
  model.print_summary(out);
  colour_enabled = saved;
  const std::string rule = " " + std::string(21 + 42, '-');
  std::ostringstream expected;
  // The heading comes from the same helper the summary is expected to use, so this test follows
  // its centring and does not fix it.
  print_centred_white(expected, "QUARLEN");
  // Labels in 40 columns, values right-aligned in w + 1 = 22.
  expected << "\n" << rule << "\n"
           << " - NAM file                             :  a_long_model_name.nam\n"
           << " - CBB and HDS Precision                :                 single\n"
           << rule << "\n";
  // Compares the whole output, so an added line or a changed space fails. The section names no
  // precision, which makes "single" the default.
  EXPECT_EQ(out.str(), expected.str());
}

// "m.nam" has 5 characters, but the width stays at 9: the rule is 9 + 42 = 51 dashes, and the
// value is right-aligned in 9 + 1 = 10 columns, which puts 5 spaces before it.
TEST(QuarlenSettings, ShortNamesKeepTheNineColumnMinimum) {
  Json::Value section = minimal_section();
  section["NAME_FILE"] = "m.nam";
  // Shortened as well, so that this name could not widen the columns either.
  section["GSF_FILE"]["FILE_NAME"] = "g";
  cls_quarlen model(section);
  const bool saved = colour_enabled;
  colour_enabled = false;
  std::ostringstream out;
  model.print_summary(out);
  colour_enabled = saved;
  // The line breaks and the leading space enclose the dashes, so a longer rule does not match.
  EXPECT_NE(out.str().find("\n " + std::string(51, '-') + "\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(": " + std::string(5, ' ') + "m.nam\n"), std::string::npos) << out.str();
}

}  // namespace
