// Names, addresses, labels and local variables, and vector constants: the
// records they compile and the bindings they make.
#include <cstring>

#include "scanner_fixture.h"

namespace {

class ScannerNames : public ScannerChunk {
 protected:
  // Gives null for a name that the table does not hold, which the tests use to show that a name
  // was not bound there.
  bucket *entry(const char *name) { return checkhash(table, name); }
};

// The last field tells whether the record already points to a value once compiled; the tags
// TAG_SAIG and TAG_SAIL leave it null.
struct NameCase {
  const char *text;
  i32 rank;
  u32 flags;
  u16 tag;
  const char *name;
  bool has_value;
};

TEST_F(ScannerNames, RecordKindsAndScopeTags) {
  // The literal "\x02" "a b" is split because a hex escape would otherwise take the a as another
  // digit. After @ a name may begin with a blank or hold a "!", and "ADDX" is not cut after the
  // keyword ADD.
  const NameCase cases[] = {
      {"ABC .", VARIABLE, ISOPERATOR | ISVARIABLE, TAG_SGIG, "ABC", true},
      {"@ABC .", ADDRESS, ISOPERATOR | ISADDRESS, TAG_SGIG, "ABC", true},
      {"_x .", VARIABLE, ISVARIABLE, TAG_SAIG, "x", false},
      {"@_x .", ADDRESS, ISADDRESS, TAG_SAIG, "x", false},
      {"$x .", VARIABLE, ISVARIABLE, TAG_SAIL, "x", false},
      {"@$x .", ADDRESS, ISADDRESS, TAG_SAIL, "x", false},
      {".x .", VARIABLE, ISVARIABLE, TAG_SLIL, "x", true},
      {"@.x .", ADDRESS, ISADDRESS, TAG_SLIL, "x", true},
      {"\x02" "a b\x03 .", VARIABLE, ISOPERATOR | ISVARIABLE, TAG_SGIG, "a b", true},
      {"\x02_x y\x03 .", VARIABLE, ISVARIABLE, TAG_SAIG, "x y", false},
      {"@ x .", ADDRESS, ISOPERATOR | ISADDRESS, TAG_SGIG, " x", true},
      {"@AB!C .", ADDRESS, ISOPERATOR | ISADDRESS, TAG_SGIG, "AB!C", true},
      {"ADDX .", VARIABLE, ISOPERATOR | ISVARIABLE, TAG_SGIG, "ADDX", true},
      {"ABC", VARIABLE, ISOPERATOR | ISVARIABLE, TAG_SGIG, "ABC", true},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    // At least two, not exactly two: the last text has no period and is closed by the end of
    // input.
    ASSERT_GE(count, 2);
    const space &r = code[0];
    EXPECT_EQ(r.rank, c.rank);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.depth, 1);
    EXPECT_EQ(scope_tag_of(code[0]), c.tag);
    EXPECT_EQ(name_of(r), c.name);
    EXPECT_EQ(r.elements, std::strlen(c.name));
    EXPECT_EQ(r.data_pointer != nullptr, c.has_value);
  }
}

TEST_F(ScannerNames, PlainNameIsBoundInTheRootTable) {
  compile("ABC @ABC .");
  bucket *b = entry("ABC");
  ASSERT_NE(b, nullptr);
  // Pointers are compared, not contents: the record shares the value and the name with the table's
  // entry, so a later change of the value is seen through both.
  EXPECT_EQ(code[0].data_pointer, b->value);
  EXPECT_EQ(code[0].shape_pointer, b->name);
  EXPECT_EQ(code[0].table, scope->table);
  EXPECT_EQ(code[1].data_pointer, b->value);
  EXPECT_EQ(code[1].table, scope->table);
  // The binding's home is the root table, which the records hold with it.
  EXPECT_EQ(binding_home(b->value), scope->table);
}

TEST_F(ScannerNames, NamesEndAndEcho) {
  // The parenthesis is echoed and skipped without ending the name, while "!" without a leading @
  // starts a new one.
  compile("A(B .");
  EXPECT_EQ(name_of(code[0]), "AB");
  EXPECT_EQ(out, "(");
  compile("AB!C .");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(name_of(code[0]), "AB");
  EXPECT_EQ(name_of(code[1]), "!C");
  compile("\x02unfinished");  // end of input inside a quoted name
  // The unfinished name leaves no record; only the ENDPROCESS and the closing record remain.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
}

TEST_F(ScannerNames, LocalTableAtTopLevel) {
  compile(".x .x @.x .");
  ASSERT_EQ(count, 4);
  // The local names get a table of their own even outside a definition, and all three references
  // share it.
  ASSERT_NE(code[0].table, scope->table);
  EXPECT_EQ(code[0].table, code[1].table);
  EXPECT_EQ(code[0].data_pointer, code[2].data_pointer);
  EXPECT_EQ(entry("x"), nullptr);  // not in the global table
  EXPECT_EQ(binding_home(static_cast<space *>(code[0].data_pointer)), code[0].table);
}

TEST_F(ScannerNames, Labels) {
  // The first reference comes before the label is defined and the last one after it. Both must end
  // up with the same value, so the early one is resolved through the shared block.
  compile("@%L 1 %L 2 @%L .");
  ASSERT_EQ(count, 6);
  EXPECT_EQ(code[0].rank, LABEL);
  EXPECT_EQ(code[0].flags, u32(ISADDRESS));
  EXPECT_EQ(name_of(code[0]), "%L");
  EXPECT_EQ(code[2].rank, OPERATOR);
  EXPECT_EQ(opcode_of(code[2]), OP_NOOP);
  EXPECT_EQ(name_of(code[2]), "%L");
  const space *v = static_cast<const space *>(code[0].data_pointer);
  ASSERT_EQ(v, code[4].data_pointer);
  EXPECT_EQ(v->flags, ISSCALAR | HASINTEGER);
  // The label's own record is the third, so its value names the record after it, code[3].
  EXPECT_EQ(items(*v)->i, 4);  // the one-based place of the 2
}

// The slot counts from zero, where the text counts from one, and is checked even when an error is
// reported.
struct LocalCase {
  const char *text;
  int error;  // 0 for none
  i32 slot;
};

TEST_F(ScannerNames, LocalVariables) {
  // With two locals, &2 gives slot 1, while &3 gives slot 2 and error 152. &0 and &-4 are compiled
  // as -1 and -5 with error 150, but the \xAF form gives -1, as &0 does. Outside a definition any
  // local is error 151.
  const LocalCase cases[] = {
      {"VARS 2 MONADIC &1 ; .", 0, 0},
      {"VARS 2 MONADIC &2 ; .", 0, 1},
      {"VARS 2 MONADIC &3 ; .", 152, 2},
      {"VARS 2 MONADIC &0 ; .", 150, -1},
      {"VARS 2 MONADIC &-4 ; .", 150, -5},
      {"VARS 2 MONADIC &\xAF" "4 ; .", 150, -1},
      {"&1 .", 151, 0},
  };
  for (const LocalCase &c : cases) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    // Inside a definition the record follows the one that heads the body; at top level it is the
    // first of the chunk.
    const space *r = code[0].rank == FUNCTION ? body_of(code[0]) + 1 : &code[0];
    EXPECT_EQ(r->rank, LOCALVARIABLE);
    EXPECT_EQ(r->flags, ISVARIABLE | ISLOCAL);
    EXPECT_EQ(r->depth, 0);
    EXPECT_EQ(r->elements, 1u);
    EXPECT_EQ(items(*r)->i, c.slot);
    if (c.error) {
      // The message has one character before its number, so position 1 also rules out another
      // report ahead of it.
      EXPECT_EQ(err.find(std::to_string(c.error) + " - "), 1u) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  compile("VARS 1 MONADIC @&1 ; .");
  space *a = body_of(code[0]) + 1;
  EXPECT_EQ(a->rank, LOCALADDRESS);
  EXPECT_EQ(a->flags, ISLOCAL | ISADDRESS);
}

TEST_F(ScannerNames, TooManyReferences) {
  std::string text = "MONADIC";
  // There are 600 references but only seven different names. The 88 reports are 600 less 512, so
  // references are counted, not names, and each one beyond the 512th is reported.
  for (int k = 0; k < 600; ++k) text += " @n" + std::to_string(k % 7);
  compile(text + " ; .");
  EXPECT_EQ(reports("808 - too many variables in a programme."), 88);
}

TEST_F(ScannerNames, GlobalNamesMarkTheDefinition) {
  // Reading a global name is enough for GLOBAL. GLOBALCHANGE asks for an assignment through a
  // plain address, and a name of the local table sets neither.
  compile("MONADIC ABC ; .");
  EXPECT_TRUE(code[0].flags & GLOBAL);
  compile("MONADIC .y ; .");
  EXPECT_FALSE(code[0].flags & GLOBAL);
  compile("MONADIC @_zz 1 SET ; .");
  EXPECT_TRUE(code[0].flags & GLOBAL);
  EXPECT_FALSE(code[0].flags & GLOBALCHANGE);  // @_ pushes marker 0
  compile("MONADIC @zz 1 SET ; .");
  EXPECT_TRUE(code[0].flags & GLOBALCHANGE);
}

// ---- Vector constants.

class ScannerVectors : public ScannerChunk {};

// The last index is one less than the number of elements, but stays 0 for an empty constant.
struct VectorCase {
  const char *text;
  u32 flags;
  u32 elements;
  i16 depth;
  u32 last_index;
};

TEST_F(ScannerVectors, FlagsAndDepth) {
  // 3000000000 does not fit 32 signed bits and becomes a real, which makes the vector mixed. A
  // single character is a simple item and only mixes the kinds, while 'ab' is a vector of its own
  // and makes the constant nested.
  const VectorCase cases[] = {
      {"(1 2 3) .", ISVECTOR | HASINTEGER, 3, 1, 2},
      {"() .", ISVECTOR | ISEMPTY | HASINTEGER, 0, 1, 0},
      {"(5) .", ISVECTOR | ISONEELEMENT | HASINTEGER, 1, 1, 0},
      {"(1 2.5) .", ISVECTOR | HASINTEGER | HASREAL | COMPLEXED, 2, 1, 1},
      {"(1 3000000000) .", ISVECTOR | HASINTEGER | HASREAL | COMPLEXED, 2, 1, 1},
      {"(1 'a' 2) .", ISVECTOR | HASINTEGER | HASASCII | COMPLEXED, 3, 1, 2},
      {"(1 'ab') .", ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE, 2, 2, 1},
      {"((1 2) (3 4)) .", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 2, 1},
      {"((1) ((2))) .", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 3, 1},
      {"`(1 2 3) .", ISSCALAR | STRUCTURED | ISSTRUCTURE, 1, 0, 0},
      {"(0#101) .", ISVECTOR | ISONEELEMENT | HASINTEGER, 1, 1, 0},
      {"(#PI #SIN T) .", ISVECTOR | HASREAL | HASINTEGER | COMPLEXED, 3, 1, 2},
  };
  for (const VectorCase &c : cases) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    ASSERT_EQ(count, 2);
    // This holds for the backquoted constant too, although its flags say scalar: it has one
    // element, depth 0 and a shape of 1.
    EXPECT_EQ(code[0].rank, 1);
    EXPECT_EQ(code[0].flags, c.flags);
    EXPECT_EQ(code[0].elements, c.elements);
    EXPECT_EQ(code[0].depth, c.depth);
    EXPECT_EQ(code[0].last_index, c.last_index);
    EXPECT_EQ(shape(code[0])[0].i, i32(c.elements));
    EXPECT_EQ(out, "");
  }
  compile("((1) ((2))) .");
  // The depth is one more than that of the deepest item: (1) has 1, ((2)) has 2, so the whole has
  // 3.
  EXPECT_EQ(items(code[0])[1].sub->depth, 2);
  EXPECT_EQ(code[0].depth, 3);
  compile("(0#101 'q' '''') .");
  // The item remembers that it was written in binary, and a doubled quote inside quotes stands for
  // one quote character.
  EXPECT_EQ(items(code[0])[0].representation, REPR_BINARY);
  EXPECT_EQ(items(code[0])[2].a, '\'');
}

TEST_F(ScannerVectors, WhatIsNoItemIsEchoed) {
  // A name cannot be an item, so it goes to the output and the constant continues with the 2 after
  // it.
  compile("(1 A 2) .");
  EXPECT_EQ(out, "A");
  EXPECT_EQ(code[0].elements, 2u);
  compile("(#END) .");
  EXPECT_EQ(out, "#END");
}

TEST_F(ScannerVectors, ShapeSuffix) {
  // 5000000000 is too large for a 32-bit extent and is reported once, however many extents follow.
  compile("(1 2 3 4)[2 5000000000 2] .");
  EXPECT_EQ(reports("1100 - A shape of an object can not be so big. Please use smaller spaces."), 1);
  // The suffix belongs to the inner constant alone, so the outer one still has two items.
  compile("((1 2 3 4)[2 2] 5) .");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(code[0].elements, 2u);
  compile("()[] .");  // an empty constant is never handed to RESHAPE unshaped
  ASSERT_EQ(count, 2);
  EXPECT_EQ(code[0].flags & ISEMPTY, u32(ISEMPTY));
  EXPECT_EQ(code[0].rank, 1);
}

TEST_F(ScannerVectors, EndOfInputInsideAConstant) {
  // The texts break off in a nested constant, a shape, a string and a backquoted constant. Each
  // time the unfinished parts are dropped and the nesting counters return to their top-level
  // values, so the next chunk does not start inside a constant.
  for (const char *text : {"((1 2) (3", "(1 2)[2", "(1 'ab", "`((1"}) {
    SCOPED_TRACE(text);
    compile(text);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
    EXPECT_EQ(pcsp, 1);
    EXPECT_EQ(subvector, 0);
  }
}

}  // namespace
