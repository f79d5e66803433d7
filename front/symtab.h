// Symbol tables (Pearson-hashed buckets) and the scope chain.
#pragma once

#include "core/records.h"

constexpr u32 LARGETABLE = 65536;
constexpr u32 SMALLTABLE = 256;
constexpr i32 TABLE_LARGE = 0;
constexpr i32 TABLE_SMALL = 4;

struct bucket {
  char *name;      // counted string; null marks a free entry
  space *value;    // counted block holding one space
  bucket *next;    // counted block of one bucket, or null
  i32 table_kind;  // TABLE_LARGE or TABLE_SMALL
};

struct scope_rec {
  bucket *table;
  i32 use_count;  // -1 for a root scope
  scope_rec *parent;
  scope_rec *child;
  scope_rec *root;
};

extern const unsigned char rand8[256];

// The global table, its root scope, and the fixed entries of #IO and #CT.
extern bucket *memory;
extern scope_rec *variables;
extern bucket fixedsyms[2];

bucket *makehashtab();
bucket *makesmallhashtab();
scope_rec *makemeaning(bucket *table);
bucket *hashtab(bucket *table, char *name);
bucket *smallhashtab(bucket *table, char *name);
bucket *checkhash(bucket *table, const char *name);
bucket *checksmallhash(bucket *table, const char *name);
bucket *getsymandtab(scope_rec *scope, const char *name, bucket **found_in, bucket *stop_table);
bucket *checkmeaning(scope_rec *scope, const char *name);
bucket *checksym_until(scope_rec *scope, const char *name, bucket *stop_table);
bucket *meaning(scope_rec *scope, char *name, bucket **found_in);
scope_rec *pushtable(scope_rec *scope, bucket *table);
scope_rec *popsymtabs(scope_rec *scope);
scope_rec *pushsymtabs(scope_rec *scope, scope_rec *child);
void forgethash(bucket *entry);
void hashwipe(bucket *table);
void subwipe(bucket *entry);
int strcomp(const char *a, const char *b);
int stringcmp(const char *a, const char *b);

// Workspace text and symbol listings.
void remember(FILE *f, scope_rec *scope);
void list_symbols(space **result_slot, bucket *table, char c);
