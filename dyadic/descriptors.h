// The descriptors of the dyadic scalar functions, shared by each function's
// main-thread file and its kernel's file.
#pragma once

#include "dyadic/dyadic_frame.h"

extern const dyadic_desc add_desc;
extern const dyadic_desc subtract_desc;
extern const dyadic_desc circular_desc;
