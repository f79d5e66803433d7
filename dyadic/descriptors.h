// The descriptors of the dyadic scalar functions, shared by each function's
// main-thread file and its kernel's file.
#pragma once

#include "dyadic/dyadic_frame.h"

extern const dyadic_desc add_desc;
extern const dyadic_desc subtract_desc;
extern const dyadic_desc and_desc;
extern const dyadic_desc or_desc;
extern const dyadic_desc nand_desc;
extern const dyadic_desc nor_desc;
extern const dyadic_desc strongand_desc;
extern const dyadic_desc strongor_desc;
extern const dyadic_desc strongnand_desc;
extern const dyadic_desc strongnor_desc;
