// The descriptors of the dyadic scalar functions, shared by each function's
// main-thread file and its kernel's file.
#pragma once

#include "dyadic/dyadic_frame.h"

// Gives each function one constant record, from which dyadic_frame takes the item loops, refusals,
// flag masks and tolerance use of a call. A namespace-scope const is local to its file by default,
// so a file defining one of these must include this header first, or the other files fail to link.
extern const dyadic_desc add_desc;
extern const dyadic_desc subtract_desc;
extern const dyadic_desc multiply_desc;
// The definition is constinit, so the record is already complete when other files run their static
// initializers.
extern const dyadic_desc divide_desc;
extern const dyadic_desc minimum_desc;
extern const dyadic_desc maximum_desc;
extern const dyadic_desc residue_desc;
extern const dyadic_desc identical_desc;
extern const dyadic_desc notidentical_desc;
extern const dyadic_desc less_desc;
extern const dyadic_desc notgreater_desc;
extern const dyadic_desc notless_desc;
extern const dyadic_desc greater_desc;
extern const dyadic_desc equivalent_desc;
extern const dyadic_desc notequivalent_desc;
extern const dyadic_desc and_desc;
extern const dyadic_desc or_desc;
extern const dyadic_desc nand_desc;
extern const dyadic_desc nor_desc;
extern const dyadic_desc strongand_desc;
extern const dyadic_desc strongor_desc;
extern const dyadic_desc strongnand_desc;
extern const dyadic_desc strongnor_desc;
extern const dyadic_desc circular_desc;
extern const dyadic_desc power_desc;
extern const dyadic_desc logarithm_desc;
extern const dyadic_desc binomial_desc;
