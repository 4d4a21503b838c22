#pragma once

#include <memory>
#include <string>

#include "flowmodels/flowmodel.h"

// Creates the flow model of the kind named by a member of FLOW_MODEL_TYPE
// ("QUARLEN", "NARG_VEVA", "VAVA") from that member's section. Returns null
// for a name that is not a flow-model kind.
std::unique_ptr<cls_flowmodel> create_flow_model(const std::string& kind, const Json::Value& section);
