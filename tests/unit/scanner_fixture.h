// A chunk compiled from a string into a code block of its own, with the
// scanner's standard output and standard error captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

class ScannerChunk : public ::testing::Test {
 protected:
  static inline space code[CODEBLOCK];
  bucket *table = nullptr;
  scope_rec *scope = nullptr;
  int count = 0;
  std::string err, out;

  void SetUp() override {
    table = makehashtab();
    scope = makemeaning(table);
    stepping = 0;
    kalmet_op = 0;
  }
  void TearDown() override {
    release();
    fill_release();
    hashwipe(table);
    let_go_level(scope);
    dropref(table);
    stepping = 0;
    kalmet_op = 0;
  }
  void release() {
    if (count > 0) cleanup(code);
    count = 0;
  }
  // Compiles one chunk of `text`; returns what is left of the text.
  std::string compile(const std::string &text, int mode = 0) {
    release();
    char *buffer = stringdup(text.c_str());
    char *p = buffer;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    count = fill(code, scope, quads, nullptr, &p, mode);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    std::string rest = p;
    dropref(buffer);
    stepping = 0;
    return rest;
  }
  std::string name_of(const space &r) {
    return r.shape_pointer ? static_cast<const char *>(r.shape_pointer) : "";
  }
  space *body_of(const space &fn) { return static_cast<space *>(fn.data_pointer); }
  int reports(const std::string &text) {
    int n = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
    return n;
  }
};
