#include "flowmodels/flowmodel_factory.h"

#include "flowmodels/veva_model.h"
#include "flowmodels/vava_model.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Stands for a flow-model kind that this build does not hold yet: it records
// why in its log and sets its error flag, so the run ends with the flow
// model's error instead of tracking through an empty model.
class cls_unavailable_flowmodel : public cls_flowmodel {
 public:
  cls_unavailable_flowmodel(const Json::Value& section, const std::string& kind_name) : cls_flowmodel(section) {
    log["Error(s)"]["Message"] = kind_name + " flow models are not available in this build.";
    log["Error(s)"]["Possible Action(s)"] = "Use a build of kor-VANTEXI that reads " + kind_name + " models.";
    error_flag = true;
  }
};

std::mutex kinds_mutex;

std::map<std::string, flow_model_constructor>& flow_model_kinds() {
  static std::map<std::string, flow_model_constructor> kinds = {
      {"QUARLEN",
       [](const Json::Value& s) { return std::make_unique<cls_unavailable_flowmodel>(s, "QUARLEN-ZEB"); }},
      {"NARG_VEVA",
       [](const Json::Value& s) { return std::make_unique<cls_veva>(s); }},
      {"VAVA", [](const Json::Value& s) { return std::make_unique<cls_vava>(s); }},
  };
  return kinds;
}

}  // namespace

std::unique_ptr<cls_flowmodel> create_flow_model(const std::string& kind, const Json::Value& section) {
  flow_model_constructor maker;
  {
    const std::lock_guard<std::mutex> lock(kinds_mutex);
    const auto& kinds = flow_model_kinds();
    const auto found = kinds.find(kind);
    if (found == kinds.end()) return nullptr;
    maker = found->second;
  }
  return maker(section);
}

void set_flow_model_kind(const std::string& kind, flow_model_constructor maker) {
  const std::lock_guard<std::mutex> lock(kinds_mutex);
  flow_model_kinds()[kind] = std::move(maker);
}
