#pragma once

#include <functional>
#include <memory>
#include <string>

#include "flowmodels/flowmodel.h"

// Creates the flow model of the kind named by a member of FLOW_MODEL_TYPE
// ("QUARLEN", "NARG_VEVA", "VAVA") from that member's section. Returns null
// for a name that is not a flow-model kind.
std::unique_ptr<cls_flowmodel> create_flow_model(const std::string& kind, const Json::Value& section);

// Makes create_flow_model build `kind` with `maker`, replacing what it built
// before. Kinds that live in libraries built on this one (the QUARLEN kind of
// the model loader) enter themselves here at program start.
using flow_model_constructor = std::function<std::unique_ptr<cls_flowmodel>(const Json::Value&)>;
void set_flow_model_kind(const std::string& kind, flow_model_constructor maker);
