#pragma once

// The plane geometry in one include: points and segments, polygons, and the
// scanbeam clipper behind polygon intersection.
#include "cells/clipper.h"
#include "cells/point.h"
#include "cells/polygon.h"
