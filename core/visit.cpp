// The visitor in force and the walk of a block's once-held contents.
#include "core/visit.h"

// Passes a block to the walk that fits its contents kind, cast to the type that walk takes, so
// kind must match the block. Kinds without once-held contents reach the default and do nothing.
thread_local const holds_visitor *visitor = nullptr;

void visit_contents(void *block, contents_kind kind) {
  switch (kind) {
    case CONTENTS_BINDING: visit_record(static_cast<space *>(block)); break;
    case CONTENTS_ITEM: visit_item(static_cast<element *>(block)); break;
    case CONTENTS_COPY: visit_copy(static_cast<space *>(block)); break;
    case CONTENTS_LEVEL: visit_level(static_cast<scope_rec *>(block)); break;
    case CONTENTS_TABLE: visit_table(static_cast<bucket *>(block)); break;
    case CONTENTS_CHAIN: visit_chain(static_cast<bucket *>(block)); break;
    default: break;
  }
}
