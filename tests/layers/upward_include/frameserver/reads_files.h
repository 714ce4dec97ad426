// A host-side header that reaches up to the file layer: the layer check must refuse it.
#pragma once

#include "io/y4m_reader.h"
