// The index file of a table: opening, building and repairing it.
#include "platform/table/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/keysort.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- index files ----------------------------------------------------------------------------

void Table::Impl::openIndex() {
  cdx.reset();
  cursor = {};
  fs::path p = sibling(path, ".cdx");
  cdxPath = p;
  if (!fs::exists(p)) {
    if ((flags & 0x01) && !opt.withoutIndex)
      fail(err::kIndexMissing, "Fisier index inexistent", fileName(p), "deschidere");
    return;
  }
  if (opt.withoutIndex) return;
  cdx = IndexFile::open(p, !opt.readOnly, fields, cacheSize());
  guardIndex();
}

namespace {

constexpr size_t kSortBytes = 16u * 1024 * 1024;  // keys held at a time while a tag is built

}  // namespace

std::vector<IndexFile::BuildTag> Table::Impl::buildTags(const std::vector<TagSpec>& specs) {
  std::vector<IndexFile::BuildTag> out;
  for (const TagSpec& s : specs) {
    IndexFile::Tag t;
    t.def = s;
    t.key = Expr::compile(s.key, fields);
    if (!s.forExpr.empty()) {
      t.cond = Expr::compile(s.forExpr, fields);
      if (t.cond.kind() != Value::Kind::Logical)
        fail(err::kExprType, "Tipuri nepotrivite in expresie", s.forExpr, "index");
    }
    t.kind = t.key.kind();
    switch (t.kind) {
      case Value::Kind::Character: t.keyLen = t.key.width(); break;
      case Value::Kind::Logical: t.keyLen = 1; break;
      default: t.keyLen = 8; break;
    }
    if (t.keyLen <= 0 || t.keyLen > IndexFile::kMaxKey)
      fail(err::kKeyTooLong, "Cheie de index prea lunga", s.name, "index");
    auto sorted = std::make_shared<std::unique_ptr<KeySorter>>();
    bool filled = false;
    IndexFile::BuildTag bt;
    bt.def = s;
    bt.keyLen = t.keyLen;
    bt.kind = t.kind;
    // Filled on the first pull, so that only one tag's keys are held at a time.
    bt.next = [this, t, sorted, filled](const char*& key, uint32_t& rec) mutable {
      if (!filled) {
        filled = true;
        *sorted = std::make_unique<KeySorter>(t.keyLen, kSortBytes);
        KeySorter& sk = **sorted;
        std::string k;
        long per = std::max<long>(1, static_cast<long>(kBlockBytes / recLen));
        std::vector<char> buf;
        for (long r = 1; r <= count; r += per) {
          long n = std::min(per, count - r + 1);
          buf.resize(static_cast<size_t>(n) * recLen);
          dbf.readExact(buf.data(), buf.size(), headerLen + static_cast<uint64_t>(r - 1) * recLen,
                        err::kTableDamaged);
          for (long i = 0; i < n; ++i) {
            const char* rp = buf.data() + static_cast<size_t>(i) * recLen;
            if (!IndexFile::included(t, rp)) continue;
            IndexFile::makeKey(t, rp, k);
            sk.add(k.data(), static_cast<uint32_t>(r + i));
          }
        }
        sk.finish();
      }
      if (!*sorted) return false;
      if ((*sorted)->next(key, rec)) return true;
      sorted->reset();  // the memory goes back before the next tag is filled
      return false;
    };
    out.push_back(std::move(bt));
  }
  return out;
}

// Writes the index anew with `specs` built from the data; `orderAfter` is the tag to order by
// afterwards (-1 record order).
void Table::Impl::rebuild(std::vector<TagSpec> specs, int orderAfter) {
  // The rows reach the file, but a mark of pending index work stays until the new index stands.
  commit();
  if (!share.multi) {
    flushAppends();
    if (headerDirty) writeHeader();
  }
  if (cdx)
    for (const auto& t : cdx->tags())
      if (t.descending || (t.options & 0x01))
        for (const auto& s : specs)
          if (equalNoCase(s.name, t.def.name))
            fail(err::kTagKind, "Cheie de index nesuportata", lowerAscii(t.def.name), "index");
  std::vector<IndexFile::BuildTag> bts = buildTags(specs);
  if (cdxPath.empty()) cdxPath = sibling(path, ".cdx");
  if (specs.empty() && !cdx) {
    clearIndexMark();
    return;
  }
  markIndex();
  cdx.reset();
  cursor = {};
  try {
    IndexFile::build(cdxPath, bts);
  } catch (...) {
    // The mark stays until the index is built. Alone, the rows are kept without tags meanwhile;
    // shared, the old file is kept open, for the next section to repair it like a dead writer's.
    tag = -1;
    if (share.multi) keepOldIndex();
    else pendingIndex = PendingIndex{specs, orderAfter};
    throw;
  }
  ++share.generation;  // published with the header: other opens read the new file afresh
  if (!(flags & 0x01)) {
    flags |= 0x01;
    char b = static_cast<char>(flags);
    dbf.writeAt(&b, 1, 28);
  }
  cdx = IndexFile::open(cdxPath, true, fields, cacheSize());
  guardIndex();
  staleIndex = false;
  clearIndexMark();
  tag = orderAfter;
  cursor = {};
}

// After a failed build: the index file as it stands (the build wrote beside it) open again.
void Table::Impl::keepOldIndex() {
  try {
    if (fs::exists(cdxPath)) cdx = IndexFile::open(cdxPath, !opt.readOnly, fields, cacheSize());
    guardIndex();
  } catch (const Error&) {
    staleIndex = true;
  }
  tag = -1;
  cursor = {};
}

std::vector<TagSpec> Table::Impl::tagSpecs() const {
  std::vector<TagSpec> specs;
  if (cdx)
    for (const auto& t : cdx->tags()) specs.push_back(t.def);
  return specs;
}

// The rows changed under the whole index (pack, zap): it is built anew before any other use.
void Table::Impl::indexAnew() {
  dropIndex();
  finishIndex();
}

// The index is let go until it is built anew from the rows (finishIndex).
void Table::Impl::dropIndex() {
  if (!cdx) return;
  pendingIndex = PendingIndex{tagSpecs(), tag};
  cdx.reset();
  tag = -1;
  cursor = {};
}

void Table::Impl::finishIndex() {
  if (!pendingIndex) return;
  PendingIndex p = std::move(*pendingIndex);
  pendingIndex.reset();
  rebuild(std::move(p.specs), p.order);
}

void Table::Impl::repairAfterCrash() {
  // The rows the header counts are the table (records past them were never appended); the
  // index is rebuilt from them.
  if (!cutShort) {
    char eofMark = 0x1A;
    dbf.writeAt(&eofMark, 1, headerLen + static_cast<uint64_t>(count) * recLen);
  }
  std::vector<TagSpec> specs;
  if (cdx)
    for (auto& t : cdx->tags()) specs.push_back(t.def);
  indexMarked = true;
  if (cdx) {
    rebuild(specs, -1);
  } else {
    clearIndexMark();
  }
  if (headerDirty) writeHeader();
}

}  // namespace kempa::table
