// The descriptors of the monadic scalar functions, shared by each
// function's main-thread file and its kernel's file.
#pragma once

#include "monadic/monadic_frame.h"

// Declares the constant descriptors that the function files define with make_monadic and hand to
// monadic_frame. A const object at namespace scope has internal linkage by default in C++, so a
// defining file must include these extern declarations before its definition; without them the
// descriptor would stay private to that file and uses elsewhere would fail to link.
extern const monadic_desc conjugate_desc;
extern const monadic_desc negative_desc;
extern const monadic_desc signum_desc;
extern const monadic_desc direction_desc;
extern const monadic_desc reciprocal_desc;
extern const monadic_desc magnitude_desc;
extern const monadic_desc flooring_desc;
extern const monadic_desc ceiling_desc;
extern const monadic_desc truncate_desc;
extern const monadic_desc exponential_desc;
extern const monadic_desc naturallog_desc;
extern const monadic_desc pitimes_desc;
extern const monadic_desc factorial_desc;
extern const monadic_desc not_desc;
// Its entry point passes a draw stream to the frame, which the item rule needs for undecided
// values.
extern const monadic_desc boolean_desc;
extern const monadic_desc logical_desc;
extern const monadic_desc binary_desc;
extern const monadic_desc number_desc;
extern const monadic_desc polar_desc;
extern const monadic_desc cartesian_desc;
extern const monadic_desc rad_desc;
extern const monadic_desc deg_desc;
extern const monadic_desc contradiction_desc;
extern const monadic_desc isboolean_desc;
extern const monadic_desc islogical_desc;
extern const monadic_desc isbinary_desc;
extern const monadic_desc isnumber_desc;
extern const monadic_desc iscartesian_desc;
extern const monadic_desc ispolar_desc;
extern const monadic_desc roll_desc;
extern const monadic_desc random_desc;
extern const monadic_desc probably_desc;
