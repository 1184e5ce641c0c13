#include "platform/table/cdx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/keysort.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

namespace {

constexpr int kLeafHeader = 24;
constexpr int kLeafRoom = IndexFile::kPage - kLeafHeader;  // bytes for entries and key data
constexpr int kInteriorRoom = IndexFile::kPage - 12;
constexpr uint8_t kDirectoryOptions = 0xE0;  // compact, compound, structural

// The directory header's bytes 16-501 are unused by the format; this engine keeps there the
// pages written by its recent changes, so that another process catches up by forgetting those
// alone: from which change number on the list is whole (0: no list), how many entries, then
// entries of a page number (24 bits) and the low byte of the change that wrote it.
constexpr int kLogFrom = 16;
constexpr int kLogCount = 20;
constexpr int kLogEntries = 24;
constexpr int kLogRoom = (500 - kLogEntries) / 4;
constexpr int kHeadWritten = 8;                    // version to the end of the list, in one write
constexpr int kHeadWrittenLen = 502 - kHeadWritten;

int bitsFor(uint32_t v) {
  return v == 0 ? 1 : 32 - __builtin_clz(v);
}

// Bit widths of the packed (record, duplicate count, trailing count) of a leaf.
struct LeafFormat {
  int dupBits, trailBits, recBits, bytes;
};

LeafFormat leafFormat(int keyLen, uint32_t maxRec) {
  LeafFormat f;
  f.dupBits = f.trailBits = bitsFor(static_cast<uint32_t>(keyLen));
  int need = bitsFor(maxRec) + 2 * f.dupBits;
  f.bytes = std::max(3, (need + 7) / 8);
  f.recBits = f.bytes * 8 - 2 * f.dupBits;
  if (f.recBits > 32) f.recBits = 32;
  return f;
}

// memcmp for short keys, eight bytes at a time, without a call.
inline int cmpKey(const char* a, const char* b, int len) {
  while (len >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
    a += 8;
    b += 8;
    len -= 8;
  }
  for (int i = 0; i < len; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

int cmpEntry(const char* k1, uint32_t r1, const char* k2, uint32_t r2, int len) {
  int c = cmpKey(k1, k2, len);
  if (c != 0) return c;
  return r1 < r2 ? -1 : (r1 > r2 ? 1 : 0);
}

uint64_t encodeDoubleKey(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  if (u & (uint64_t{1} << 63)) return ~u;
  return u | (uint64_t{1} << 63);
}

void putBe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * (7 - i)));
}

}  // namespace

struct IndexFile::Node {
  uint32_t off = 0;
  uint16_t attr = 0;  // 1 root, 2 leaf
  uint32_t left = kNone, right = kNone;
  bool leaf = true;
  int keyLen = 0;
  char fill = ' ';
  std::vector<char> keys;        // n * keyLen
  std::vector<uint32_t> recs;    // record numbers (interior: of the child's last entry)
  std::vector<uint32_t> kids;    // interior: child offsets
  std::vector<uint16_t> forms;   // leaf, while sized: each entry's duplicate | trailing << 8
  size_t data = 0;               // leaf: key bytes after compression
  uint32_t maxRec = 0;           // leaf: at least the largest record number held
  bool sized = true;             // leaf: data and maxRec worked out (a read node waits for a change)
  bool dirty = false;
  bool changed = false;          // in the list of nodes whose size is counted again
  Node* newer = nullptr;         // neighbours in the cache's list of held nodes
  Node* older = nullptr;
  bool used = false;             // used since the cache's sweep last passed it
  size_t counted = 0;            // bytes of it counted in the cache

  int n() const { return static_cast<int>(recs.size()); }
  const char* key(int i) const { return keys.data() + static_cast<size_t>(i) * keyLen; }
  // What it holds on the heap, the allocator's headers included.
  size_t bytes() const {
    return sizeof(Node) + keys.capacity() + recs.capacity() * 4 + kids.capacity() * 4 +
           forms.capacity() * 2 + 64;
  }
  // Room grows by a few entries at a time: a node never holds much more than its page decoded.
  void roomForOne() {
    constexpr size_t kStep = 8;
    if (keys.size() + keyLen > keys.capacity()) keys.reserve(keys.size() + kStep * keyLen);
    if (recs.size() + 1 > recs.capacity()) recs.reserve(recs.size() + kStep);
    if (!leaf && kids.size() + 1 > kids.capacity()) kids.reserve(kids.size() + kStep);
    if (leaf && forms.size() + 1 > forms.capacity()) forms.reserve(forms.size() + kStep);
  }
  // Back to a new node's state, keeping the room its vectors have, for reuse.
  void reset() {
    std::vector<char> k = std::move(keys);
    std::vector<uint32_t> r = std::move(recs), c = std::move(kids);
    std::vector<uint16_t> f = std::move(forms);
    k.clear();
    r.clear();
    c.clear();
    f.clear();
    *this = Node();
    keys = std::move(k);
    recs = std::move(r);
    kids = std::move(c);
    forms = std::move(f);
  }
  void shrink() {
    keys.shrink_to_fit();
    recs.shrink_to_fit();
    kids.shrink_to_fit();
    forms.shrink_to_fit();
  }

  // Both count eight bytes at a time: every change of a leaf and every write of one counts them
  // for each of its entries.
  int trail(int j) const {
    const char* k = key(j);
    const uint64_t fills = 0x0101010101010101ull * static_cast<unsigned char>(fill);
    int t = 0;
    for (uint64_t w; t + 8 <= keyLen; t += 8) {
      std::memcpy(&w, k + keyLen - t - 8, 8);
      if (w != fills) break;
    }
    while (t < keyLen && k[keyLen - 1 - t] == fill) ++t;
    return t;
  }
  int dup(int j, int trailJ) const {
    if (j == 0) return 0;
    const char* a = key(j - 1);
    const char* b = key(j);
    int lim = keyLen - trailJ, d = 0;
    for (uint64_t x, y; d + 8 <= lim; d += 8) {
      std::memcpy(&x, a + d, 8);
      std::memcpy(&y, b + d, 8);
      if (x != y) {
        static_assert(std::endian::native == std::endian::little);
        return d + __builtin_ctzll(x ^ y) / 8;
      }
    }
    while (d < lim && a[d] == b[d]) ++d;
    return d;
  }
  // An entry's compressed form is kept from the change that made it: a write of the leaf then
  // only copies, and a change works out again the forms of the entry and of the one after it.
  uint16_t form(int j) const {
    int t = trail(j);
    return static_cast<uint16_t>(dup(j, t) | t << 8);
  }
  uint16_t formAfter(int j) const {  // the next entry's trailing count never changes with it
    int t = forms[j] >> 8;
    return static_cast<uint16_t>(dup(j, t) | t << 8);
  }
  size_t length(uint16_t f) const { return static_cast<size_t>(keyLen - (f & 0xFF) - (f >> 8)); }
  void sizeUp() {
    if (!sized) recount();
  }
  void recount() {
    sized = true;
    data = 0;
    maxRec = 0;
    forms.resize(recs.size());
    for (int j = 0; j < n(); ++j) {
      forms[j] = form(j);
      data += length(forms[j]);
      maxRec = std::max(maxRec, recs[j]);
    }
  }
  bool fits() {
    if (!leaf) return n() <= kInteriorRoom / (keyLen + 8);
    sizeUp();
    return static_cast<size_t>(n()) * leafFormat(keyLen, maxRec).bytes + data <= kLeafRoom;
  }
  void insertAt(int i, const char* k, uint32_t rec, uint32_t kid) {
    if (leaf) sizeUp();
    size_t before = (leaf && i < n()) ? length(forms[i]) : 0;
    roomForOne();
    keys.insert(keys.begin() + static_cast<ptrdiff_t>(i) * keyLen, k, k + keyLen);
    recs.insert(recs.begin() + i, rec);
    if (!leaf) kids.insert(kids.begin() + i, kid);
    if (leaf) {
      forms.insert(forms.begin() + i, form(i));
      data += length(forms[i]) - before;
      if (i + 1 < n()) {
        forms[i + 1] = formAfter(i + 1);
        data += length(forms[i + 1]);
      }
      maxRec = std::max(maxRec, rec);
    }
  }
  void eraseAt(int i) {
    if (leaf) sizeUp();
    size_t before = leaf ? length(forms[i]) + (i + 1 < n() ? length(forms[i + 1]) : 0) : 0;
    keys.erase(keys.begin() + static_cast<ptrdiff_t>(i) * keyLen,
               keys.begin() + static_cast<ptrdiff_t>(i + 1) * keyLen);
    recs.erase(recs.begin() + i);
    if (!leaf) kids.erase(kids.begin() + i);
    if (leaf) {
      forms.erase(forms.begin() + i);
      data -= before;
      if (i < n()) {
        forms[i] = formAfter(i);
        data += length(forms[i]);
      }
    }
  }
  void setEntry(int i, const char* k, uint32_t rec) {
    std::memcpy(keys.data() + static_cast<size_t>(i) * keyLen, k, keyLen);
    recs[i] = rec;
  }

  void encode(char* page) const {
    std::memset(page, 0, kPage);
    putLe16(page, attr);
    putLe16(page + 2, static_cast<uint16_t>(n()));
    putLe32(page + 4, left);
    putLe32(page + 8, right);
    if (!leaf) {
      char* p = page + 12;
      for (int i = 0; i < n(); ++i) {
        std::memcpy(p, key(i), keyLen);
        putBe32(p + keyLen, recs[i]);
        putBe32(p + keyLen + 4, kids[i]);
        p += keyLen + 8;
      }
      return;
    }
    uint32_t mr = 0;
    for (uint32_t r : recs) mr = std::max(mr, r);
    LeafFormat f = leafFormat(keyLen, mr);
    int pos = kLeafHeader, end = kPage;
    // The entries are packed eight bytes a store into a scratch row, then copied in at once:
    // a store past an entry's bytes must not reach the key bytes written from the page's end.
    char entries[kPage + 8];
    uint16_t fs[kPage];
    int at = 0, cnt = 0;
    static_assert(std::endian::native == std::endian::little);
    for (; cnt < n(); ++cnt) {
      const uint16_t fj = sized ? forms[cnt] : form(cnt);  // a node only linked anew was never sized
      int d = fj & 0xFF, t = fj >> 8, len = keyLen - d - t;
      uint64_t v = recs[cnt] | (static_cast<uint64_t>(d) << f.recBits) |
                   (static_cast<uint64_t>(t) << (f.recBits + f.dupBits));
      if (at + 8 > kPage) break;  // no leaf that fits its page comes here
      std::memcpy(entries + at, &v, 8);
      at += f.bytes;
      end -= len;
      fs[cnt] = fj;
    }
    // The key bytes lie from the page's end down, the first entry's highest. They are laid from
    // the last entry up, eight bytes a store: what a store passes lands where the next one goes.
    char* to = page + end;
    for (int j = cnt - 1; j >= 0; --j) {
      const int len = static_cast<int>(length(fs[j]));
      const size_t from = static_cast<size_t>(j) * keyLen + (fs[j] & 0xFF);
      const int words = (len + 7) & ~7;
      if (from + words > keys.size() || to + words > page + kPage) {
        std::memcpy(to, keys.data() + from, len);
      } else {
        for (int c = 0; c < len; c += 8) std::memcpy(to + c, keys.data() + from + c, 8);
      }
      to += len;
    }
    std::memcpy(page + pos, entries, std::min(at, kPage - pos));
    pos += at;
    putLe16(page + 12, static_cast<uint16_t>(end - pos));
    uint32_t recMask = f.recBits >= 32 ? 0xFFFFFFFFu : ((1u << f.recBits) - 1);
    putLe32(page + 14, recMask);
    page[18] = static_cast<char>((1 << f.dupBits) - 1);
    page[19] = static_cast<char>((1 << f.trailBits) - 1);
    page[20] = static_cast<char>(f.recBits);
    page[21] = static_cast<char>(f.dupBits);
    page[22] = static_cast<char>(f.trailBits);
    page[23] = static_cast<char>(f.bytes);
  }

  // False when the page does not hold a well-formed node.
  bool decode(const char* page) {
    attr = getLe16(page);
    int cnt = getLe16(page + 2);
    left = getLe32(page + 4);
    right = getLe32(page + 8);
    // Bit 1 marks the root and bit 2 a leaf; other tools also set bit 4 on a root leaf.
    if (attr > 7) return false;
    leaf = (attr & 2) != 0;
    keys.resize(static_cast<size_t>(cnt) * keyLen);
    recs.resize(cnt);
    kids.clear();
    if (!leaf) {
      if (cnt * (keyLen + 8) > kInteriorRoom) return false;
      kids.resize(cnt);
      const char* p = page + 12;
      for (int i = 0; i < cnt; ++i) {
        std::memcpy(keys.data() + static_cast<size_t>(i) * keyLen, p, keyLen);
        recs[i] = getBe32(p + keyLen);
        kids[i] = getBe32(p + keyLen + 4);
        p += keyLen + 8;
      }
      return true;
    }
    int recBits = static_cast<unsigned char>(page[20]);
    int dupBits = static_cast<unsigned char>(page[21]);
    int trailBits = static_cast<unsigned char>(page[22]);
    int nb = static_cast<unsigned char>(page[23]);
    if (cnt > 0 && (nb < 1 || nb > 8 || recBits + dupBits + trailBits > nb * 8 || recBits > 32))
      return false;
    if (kLeafHeader + cnt * nb > kPage) return false;
    uint64_t recMask = recBits >= 32 ? 0xFFFFFFFFull : ((uint64_t{1} << recBits) - 1);
    uint64_t dupMask = (uint64_t{1} << dupBits) - 1, trailMask = (uint64_t{1} << trailBits) - 1;
    int pos = kLeafHeader, end = kPage;
    const uint64_t entryMask = nb >= 8 ? ~uint64_t{0} : ((uint64_t{1} << (8 * nb)) - 1);
    for (int j = 0; j < cnt; ++j) {
      uint64_t v = 0;
      if (pos + 8 <= kPage) {
        std::memcpy(&v, page + pos, 8);  // little-endian, as the entries are
        v &= entryMask;
      } else {
        for (int b = 0; b < nb; ++b) v |= static_cast<uint64_t>(static_cast<unsigned char>(page[pos + b])) << (8 * b);
      }
      pos += nb;
      uint32_t rec = static_cast<uint32_t>(v & recMask);
      int d = static_cast<int>((v >> recBits) & dupMask);
      int t = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
      int len = keyLen - d - t;
      if (len < 0 || (j == 0 && d > 0)) return false;
      end -= len;
      if (end < pos) return false;
      char* k = keys.data() + static_cast<size_t>(j) * keyLen;
      if (d > 0) std::memcpy(k, k - keyLen, d);
      std::memcpy(k + d, page + end, len);
      std::memset(k + d + len, fill, t);
      recs[j] = rec;
      // Entries rise in key and record order: a walk along the leaves can then never return.
      if (j > 0 && cmpEntry(k - keyLen, recs[j - 1], k, rec, keyLen) >= 0) return false;
    }
    sized = false;  // worked out at the first change: a node only read never needs it
    return true;
  }
};

// ---------------------------------------------------------------------------------------------

IndexFile::~IndexFile() { unmap(); }

void IndexFile::unmap() {
  if (map_) ::munmap(map_, mapLen_);
  map_ = nullptr;
  mapLen_ = 0;
  mapHeld_ = 0;
  touched_.clear();
  granulesTouched_ = 0;
  writtenAside_ = 0;
}

void IndexFile::mapWrites() {
  if (!writable_ || (map_ && fileEnd_ <= mapLen_ / 4 * 3)) return;
  const uint64_t size = file_.size();
  // Room to grow into, so that the file's new pages are mapped without mapping it again.
  const size_t len = (static_cast<size_t>(size) * 2 + (16u << 20)) / 4096 * 4096;
  void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, file_.fd(), 0);
  if (p == MAP_FAILED) return;  // written as before
  unmap();
  map_ = static_cast<unsigned char*>(p);
  mapLen_ = len;
  holdTo(size);
}

// A store into a gap the file never had blocks for asks the disk for them at the store, and a
// full disk then kills the process instead of failing a write: the blocks are asked for first,
// and bytes they could not be had for go by writes.
void IndexFile::holdTo(uint64_t size) {
  size = std::min<uint64_t>(size, mapLen_);
  if (size <= mapHeld_) {
    mapHeld_ = size;
    return;
  }
  if (::fallocate(file_.fd(), 0, static_cast<off_t>(mapHeld_), static_cast<off_t>(size - mapHeld_)) == 0)
    mapHeld_ = size;
}

// The pages stored into stay in this process's memory until let go; they are held to 3 MiB, so
// that a long run of writes over a large index holds no more of it than that. A store maps the
// whole folio of the page cache it falls in, which readahead makes up to 128 KiB: the pages are
// counted by 128 KiB. Once 3 MiB are held, stores elsewhere go by writes (letting the held pages
// go at each one made writes over a scattered index dearer than before); only after many of
// those are the held pages let go, so that the ones a run keeps coming back to are held again.
// Their bytes stay the file's: letting a shared mapping's pages go leaves them in the page cache.
bool IndexFile::storable(uint64_t off, size_t n) {
  constexpr uint64_t kGranule = 128u << 10;
  constexpr size_t kGranulesHeld = (3u << 20) / kGranule;
  constexpr long kWritesBeforeLettingGo = 4096;
  if (off + n > mapHeld_) return false;
  if (touched_.size() * 64 < mapLen_ / kGranule + 1) touched_.resize(mapLen_ / kGranule / 64 + 1);
  const uint64_t first = off / kGranule, last = (off + n - 1) / kGranule;
  size_t fresh = 0;
  for (uint64_t g = first; g <= last; ++g) fresh += (touched_[g / 64] >> (g % 64) & 1) ? 0 : 1;
  if (fresh == 0) return true;
  if (granulesTouched_ + fresh > kGranulesHeld) {
    if (++writtenAside_ < kWritesBeforeLettingGo) return false;
    ::madvise(map_, mapLen_, MADV_DONTNEED);
    std::fill(touched_.begin(), touched_.end(), 0);
    granulesTouched_ = 0;
    writtenAside_ = 0;
  }
  for (uint64_t g = first; g <= last; ++g) touched_[g / 64] |= uint64_t{1} << (g % 64);
  granulesTouched_ += fresh;
  return true;
}

// A store into the mapping is a write of the same bytes as far as every reader of the file and
// a stop of this process go: the probes see it as one.
void IndexFile::put(const void* buf, size_t n, uint64_t off) {
  if (storable(off, n)) {
    probe::hit("write", file_.path(), off, probe::Phase::Before);
    std::memcpy(map_ + off, buf, n);
    probe::hit("write", file_.path(), off, probe::Phase::After);
    return;
  }
  file_.writeAt(buf, n, off);
  // Bytes just written are the file's; past a gap they wait for holdTo.
  if (map_ && off <= mapHeld_) mapHeld_ = std::max(mapHeld_, std::min<uint64_t>(mapLen_, off + n));
}

void IndexFile::damaged() const {
  throw Error(err::kIndexDamaged, "Fisier index deteriorat " + quote(file_.name()), "index");
}

int IndexFile::findTag(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i) {
    const std::string& n = tags_[i].def.name;
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return upper1250(static_cast<unsigned char>(a)) == upper1250(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

namespace {

std::string doubleKey(double d) {
  std::string out(8, '\0');
  putBe64(out.data(), encodeDoubleKey(d));
  return out;
}

std::string integerKey(uint32_t v) {
  std::string out(4, '\0');
  putBe32(out.data(), v ^ 0x80000000u);
  return out;
}

// The key bytes of a value, without the leading byte of a key that may be null.
std::string valueKey(const IndexFile::Tag& t, const Value& v) {
  using Code = IndexFile::Code;
  switch (t.code) {
    case Code::Text: return v.str();
    case Code::Logical: return v.truth() ? "T" : "F";
    case Code::Integer: {
      long long x = 0;
      try {
        x = v.num().round(0).toLong();
      } catch (const Error&) {
        x = v.num() < Decimal() ? INT32_MIN : INT32_MAX;
      }
      x = std::clamp<long long>(x, INT32_MIN, INT32_MAX);
      return integerKey(static_cast<uint32_t>(static_cast<int32_t>(x)));
    }
    case Code::Number:
    case Code::Double: return doubleKey(toDouble(v.num()));
    case Code::Date:
    case Code::DateTime: return doubleKey(static_cast<double>(julianDay(v.str())));
  }
  return {};
}

}  // namespace

void IndexFile::makeKey(const Tag& t, const char* record, std::string& out, long recno) {
  const char* f = record + t.fieldOffset;
  switch (t.code) {
    case Code::Text:
      if (t.copied) {
        out.clear();
        for (const auto& [at, len] : t.runs) out.append(record + at, static_cast<size_t>(len));
      } else {
        t.key.evalRecordText(record, out, false, recno);
      }
      out.resize(t.keyLen - (t.nullable ? 1 : 0), ' ');
      break;
    case Code::Integer: out = integerKey(getLe32(f)); break;
    case Code::Double: {
      double d;
      std::memcpy(&d, f, 8);
      out = doubleKey(d);
      break;
    }
    case Code::DateTime: {
      const int32_t day = static_cast<int32_t>(getLe32(f));
      const int32_t ms = static_cast<int32_t>(getLe32(f + 4));
      out = doubleKey(day + ms / 86400000.0);
      break;
    }
    default: out = valueKey(t, t.key.evalRecord(record, {}, recno)); break;
  }
  if (t.nullable) {
    if (t.nullByte >= 0 && (static_cast<uint8_t>(record[t.nullByte]) & t.nullMask)) {
      out.assign(t.keyLen, t.fill());  // a null: after the leading 0, the key's empty bytes
      out[0] = '\0';
      return;
    }
    out.insert(out.begin(), '\x80');
  }
}

std::string IndexFile::keyOfValue(const Tag& t, const Value& v) {
  std::string out = valueKey(t, v);
  if (t.code != Code::Text) out.resize(t.keyLen - (t.nullable ? 1 : 0), '\0');
  if (t.nullable) out.insert(out.begin(), '\x80');
  return out;
}

bool IndexFile::included(const Tag& t, const char* record, long recno) {
  return t.cond.empty() || t.cond.evalRecord(record, {}, recno).truth();
}

bool IndexFile::settleCode(Tag& t, std::span<const Field> fields, bool fromFile) {
  t.kind = t.key.kind();
  t.field = t.key.field();
  t.fieldOffset = 1;
  FieldType type = FieldType::Character;
  if (t.field >= 0) {
    for (int i = 0; i < t.field; ++i) t.fieldOffset += fields[i].width;
    type = fields[t.field].type;
  }
  int natural = 8;
  switch (t.kind) {
    case Value::Kind::Character:
      t.code = Code::Text;
      t.copied = t.key.recordRuns(t.runs);
      natural = fromFile ? t.keyLen : t.key.width();
      // A field that may be null keys one byte wider than itself.
      if (fromFile && t.field >= 0 && t.keyLen == fields[t.field].width + 1) natural = t.keyLen - 1;
      break;
    case Value::Kind::Logical:
      t.code = Code::Logical;
      natural = 1;
      break;
    case Value::Kind::Numeric:
      t.code = type == FieldType::Integer ? Code::Integer : type == FieldType::Double ? Code::Double : Code::Number;
      natural = t.code == Code::Integer ? 4 : 8;
      break;
    case Value::Kind::Date: t.code = type == FieldType::DateTime ? Code::DateTime : Code::Date; break;
  }
  if (!fromFile) {
    t.keyLen = natural + (t.nullable ? 1 : 0);
    return true;
  }
  if (t.keyLen != natural && t.keyLen != natural + 1) return false;
  t.nullable = t.keyLen == natural + 1;
  return true;
}

// ---- opening --------------------------------------------------------------------------------

std::unique_ptr<IndexFile> IndexFile::open(const std::filesystem::path& p, bool writable,
                                           std::span<const Field> fields, size_t cacheBytes) {
  std::unique_ptr<IndexFile> ix(new IndexFile);
  ix->file_ = File::open(p, writable, err::kIndexMissing);
  ix->writable_ = writable;
  ix->cacheLimit_ = cacheBytes;
  uint64_t size = ix->file_.size();
  if (size < 1024 || size > 0xFFFFFE00u) ix->damaged();
  ix->fileEnd_ = static_cast<uint32_t>((size + kPage - 1) / kPage * kPage);
  char h[kPage];
  ix->file_.readExact(h, kPage, 0, err::kIndexDamaged);
  uint32_t dirRoot = getLe32(h);
  int dirKeyLen = getLe16(h + 12);
  uint8_t options = static_cast<uint8_t>(h[14]);
  ix->version_ = getLe32(h + 8);
  ix->readLog(h);
  if (!(options & 0x40) || dirKeyLen <= 0 || dirKeyLen > kMaxKey || dirRoot % kPage != 0 ||
      dirRoot >= ix->fileEnd_)
    ix->damaged();

  // The directory is itself a compact tree of tag names pointing at the tags' headers.
  Tag dir;
  dir.keyLen = dirKeyLen;
  dir.root = dirRoot;
  std::vector<std::pair<std::string, uint32_t>> entries;
  ix->forEach(dir, [&](const char* key, uint32_t rec) {
    std::string name(key, dirKeyLen);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    entries.emplace_back(name, rec);
  });
  ix->dropCache();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

  for (const auto& [name, off] : entries) {
    if (off % kPage != 0 || off + 1024 > ix->fileEnd_ || name.empty()) ix->damaged();
    char th[1024];
    ix->file_.readExact(th, sizeof th, off, err::kIndexDamaged);
    // A writer elsewhere may have split the root since the size was taken: the file only grows
    // under shared work, so its size now says whether the root can be there.
    if (getLe32(th) >= ix->fileEnd_)
      ix->fileEnd_ = std::max(ix->fileEnd_, static_cast<uint32_t>((ix->file_.size() + kPage - 1) / kPage * kPage));
    ix->tags_.push_back(ix->tagFromHeader(th, off, name, fields));
  }
  return ix;
}

IndexFile::Tag IndexFile::tagFromHeader(const char* th, uint32_t off, const std::string& name,
                                        std::span<const Field> fields) const {
  Tag t;
  t.header = off;
  t.root = getLe32(th);
  t.keyLen = getLe16(th + 12);
  t.options = static_cast<uint8_t>(th[14]);
  t.unique = (t.options & 0x01) != 0;
  t.descending = getLe16(th + 502) != 0;
  int keyPool = getLe16(th + 510);
  if (t.keyLen <= 0 || t.keyLen > kMaxKey || t.root % kPage != 0 || t.root >= fileEnd_ ||
      keyPool > 512)
    damaged();
  const char* pool = th + 512;
  std::string keyText(pool, strnlen(pool, 512));
  std::string forText;
  if (t.options & 0x08) {
    int at = std::max(keyPool, static_cast<int>(keyText.size()) + 1);
    if (at < 512) forText.assign(pool + at, strnlen(pool + at, 512 - at));
  }
  t.def = TagSpec{name, keyText, forText};
  try {
    t.key = Expr::compile(keyText, fields);
    if (!settleCode(t, fields, true))
      throw Error(err::kTagKind, "Cheie de index nesuportata " + quote(lowerAscii(name)), "index");
    if (!forText.empty()) t.cond = Expr::compile(forText, fields);
  } catch (const Error& e) {
    t.key = Expr();
    t.copied = false;
    t.cond = Expr();
    t.compileError = e.number();
    t.compileMessage = e.message();
  }
  return t;
}

// ---- node cache -----------------------------------------------------------------------------

IndexFile::Node* IndexFile::cached(uint32_t off) const {
  const size_t page = off / kPage, piece = page / kSlots;
  return piece < pages_.size() && pages_[piece] ? pages_[piece][page % kSlots].get() : nullptr;
}

std::unique_ptr<IndexFile::Node>& IndexFile::slot(size_t page) {
  const size_t piece = page / kSlots;
  if (piece >= pages_.size()) pages_.resize(piece + 1);
  if (!pages_[piece]) pages_[piece] = std::make_unique<std::unique_ptr<Node>[]>(kSlots);
  return pages_[piece][page % kSlots];
}

void IndexFile::linkNewest(Node* n) {
  n->older = newest_;
  n->newer = nullptr;
  if (newest_) newest_->newer = n;
  else oldest_ = n;
  newest_ = n;
}

void IndexFile::unlink(Node* n) {
  if (n->newer) n->newer->older = n->older;
  else newest_ = n->older;
  if (n->older) n->older->newer = n->newer;
  else oldest_ = n->newer;
  n->newer = n->older = nullptr;
}

void IndexFile::keep(std::unique_ptr<Node> n) {
  std::unique_ptr<Node>& at = slot(n->off / kPage);
  if (at) forget(at.get());
  n->counted = n->bytes();
  cacheBytes_ += n->counted;
  ++held_;
  linkNewest(n.get());
  at = std::move(n);
}

void IndexFile::forget(Node* n) {
  unlink(n);
  --held_;
  cacheBytes_ -= std::min(cacheBytes_, n->counted);
  if (n->changed) changed_.erase(std::find(changed_.begin(), changed_.end(), n));
  std::unique_ptr<Node> gone = std::move(slot(n->off / kPage));
  if (spare_.size() < kSpareNodes) spare_.push_back(std::move(gone));
}

// A node to fill: one evicted before, when there is one, so that a cache that keeps evicting
// does not allocate at every load.
std::unique_ptr<IndexFile::Node> IndexFile::fresh() {
  if (spare_.empty()) return std::make_unique<Node>();
  std::unique_ptr<Node> n = std::move(spare_.back());
  spare_.pop_back();
  n->reset();
  return n;
}

IndexFile::Node* IndexFile::load(Tag& t, uint32_t off) {
  if (Node* n = cached(off); n != nullptr && off % kPage == 0) {
    // A node reached from two tags of unlike keys is a damaged file, never a node to write into.
    if (n->keyLen != t.keyLen || n->fill != t.fill()) damaged();
    n->used = true;  // the node alone is touched: no list to reorder on a hit
    return n;
  }
  if (off == kNone || off % kPage != 0 || off + kPage > fileEnd_) damaged();
  char page[kPage];
  file_.readExact(page, kPage, off, err::kIndexDamaged);
  std::unique_ptr<Node> n = fresh();
  n->off = off;
  n->keyLen = t.keyLen;
  n->fill = t.fill();
  if (!n->decode(page)) damaged();
  Node* raw = n.get();
  keep(std::move(n));
  return raw;
}

IndexFile::Node* IndexFile::alloc(Tag& t, bool leaf) {
  uint32_t off;
  if (!freed_.empty()) {
    off = freed_.back();
    freed_.pop_back();
  } else {
    off = fileEnd_;
    fileEnd_ += kPage;
  }
  std::unique_ptr<Node> n = fresh();
  n->off = off;
  n->keyLen = t.keyLen;
  n->fill = t.fill();
  n->leaf = leaf;
  n->attr = leaf ? 2 : 0;
  Node* raw = n.get();
  keep(std::move(n));
  touch(raw);
  return raw;
}

void IndexFile::release(Node* n) {
  // An emptied node is reused by this session; on disk it stays unreferenced.
  uint32_t off = n->off;
  forget(n);
  freed_.push_back(off);
}

void IndexFile::touch(Node* n) {
  if (!n->dirty) {
    n->dirty = true;
    dirty_.push_back(n->off);
  }
  if (!n->changed) {
    n->changed = true;
    changed_.push_back(n);
  }
}

void IndexFile::settle() {
  for (Node* n : changed_) {
    size_t b = n->bytes();
    cacheBytes_ = cacheBytes_ - std::min(cacheBytes_, n->counted) + b;
    n->counted = b;
    n->changed = false;
  }
  changed_.clear();
}

// Writes the nodes in file order, neighbouring pages in one write; they are clean once every
// write has succeeded, so that a failed write is done again in full.
void IndexFile::writeNodes(std::vector<Node*>& nodes) {
  std::sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) { return a->off < b->off; });
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  if (!nodes.empty() && beforeWrite_) beforeWrite_();
  std::vector<char>& run = run_;
  run.clear();
  uint32_t runStart = 0;
  auto drain = [&] {
    if (!run.empty()) put(run.data(), run.size(), runStart);
    run.clear();
  };
  for (Node* n : nodes) {
    if (!run.empty() && n->off != runStart + run.size()) drain();
    if (storable(n->off, kPage)) {
      // Encoded where it lies: the store is the write.
      probe::hit("write", file_.path(), n->off, probe::Phase::Before);
      n->encode(reinterpret_cast<char*>(map_) + n->off);
      probe::hit("write", file_.path(), n->off, probe::Phase::After);
      continue;
    }
    if (run.empty()) runStart = n->off;
    size_t at = run.size();
    run.resize(at + kPage);
    n->encode(run.data() + at);
  }
  drain();
  if (run.capacity() > 64 * kPage) std::vector<char>().swap(run);  // a trim's long run is not kept
  for (Node* n : nodes) {
    n->dirty = false;
    noteWritten(n->off);
  }
}

void IndexFile::trim() {
  settle();
  if (cacheBytes_ <= cacheLimit_) return;
  // The least recently used nodes go, down to three quarters of the limit, so that a trim pays
  // for many loads; the changed ones among them are written first.
  // A second chance: the oldest go, except those used since the sweep last passed them, which
  // go to the back of the queue once.
  size_t target = cacheLimit_ / 4 * 3, left = cacheBytes_;
  std::vector<Node*> victims, changed;
  for (Node* n = oldest_; n && left > target;) {
    Node* next = n->newer;
    if (n->used) {
      n->used = false;
      unlink(n);
      linkNewest(n);
      if (!next) next = n;
    } else {
      victims.push_back(n);
      if (n->dirty) changed.push_back(n);
      left -= std::min(left, n->counted);
    }
    n = next;
  }
  if (!changed.empty()) writeNodes(changed);
  for (Node* n : victims) forget(n);
  // The list of changed nodes is pruned of those written and gone, now and then.
  if (dirty_.size() > 4 * held_ + 1024) {
    dirty_.clear();
    for (Node* n = oldest_; n; n = n->newer)
      if (n->dirty) dirty_.push_back(n->off);
  }
}

void IndexFile::readLog(const char* head) {
  std::memcpy(head_, head, kPage);
  logFrom_ = getLe32(head + kLogFrom);
  int n = getLe16(head + kLogCount);
  log_.clear();
  if (n > kLogRoom) {  // not a list this engine wrote
    logFrom_ = 0;
    return;
  }
  for (int i = 0; i < n; ++i) log_.push_back(getLe32(head + kLogEntries + 4 * i));
}

void IndexFile::noteWritten(uint32_t off) {
  if (written_.size() <= static_cast<size_t>(kLogRoom)) written_.push_back(off / kPage);
}

void IndexFile::writeLog(bool withRoot) {
  // The pages of this change join the list; the oldest changes leave it when it is full, and a
  // change too large for it leaves an empty list that no one catches up through.
  std::sort(written_.begin(), written_.end());
  written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
  // (The entries tell changes apart by a byte: the list never spans more than 255 of them.)
  if (written_.size() > static_cast<size_t>(kLogRoom) || logFrom_ == 0 || version_ - logFrom_ >= 255) {
    log_.clear();
    logFrom_ = version_ + (written_.size() > static_cast<size_t>(kLogRoom) ? 1 : 0);
  }
  if (written_.size() <= static_cast<size_t>(kLogRoom)) {
    while (log_.size() + written_.size() > static_cast<size_t>(kLogRoom)) {
      uint8_t oldest = static_cast<uint8_t>(logFrom_);
      log_.erase(std::remove_if(log_.begin(), log_.end(), [&](uint32_t e) { return (e >> 24) == oldest; }),
                 log_.end());
      ++logFrom_;
    }
    for (uint32_t page : written_) log_.push_back(page | (static_cast<uint32_t>(version_ & 0xFF) << 24));
  }
  written_.clear();
  putLe32(head_ + 8, version_);
  putLe32(head_ + kLogFrom, logFrom_);
  putLe16(head_ + kLogCount, static_cast<uint16_t>(log_.size()));
  static_assert(std::endian::native == std::endian::little);  // the entries as they are stored
  std::memcpy(head_ + kLogEntries, log_.data(), 4 * log_.size());
  std::memset(head_ + kLogEntries + 4 * log_.size(), 0, 4 * (kLogRoom - log_.size()));
  if (withRoot) put(head_, kHeadWritten + kHeadWrittenLen, 0);
  else put(head_ + kHeadWritten, kHeadWrittenLen, kHeadWritten);
}

void IndexFile::catchUp() {
  char h[kPage];
  file_.readExact(h, kPage, 0, err::kIndexDamaged);
  uint32_t v = getLe32(h + 8);
  if (v == version_) return;  // the other process's change left the index as it was
  if (map_) holdTo(file_.size());  // it may have grown or cut back the file
  uint32_t seen = version_;
  readLog(h);
  // The list must hold every change since the one this cache reflects.
  if (logFrom_ == 0 || logFrom_ > seen + 1 || v - seen > 0x7FFFFFFFu) {
    reload();
    return;
  }
  version_ = v;
  freed_.clear();
  for (uint32_t e : log_) {
    uint32_t off = (e & 0xFFFFFFu) * kPage;
    if (Node* n = cached(off)) forget(n);
    fileEnd_ = std::max(fileEnd_, off + kPage);
  }
  for (Tag& t : tags_) {
    ++t.stamp;
    bool moved = std::any_of(log_.begin(), log_.end(), [&](uint32_t e) { return (e & 0xFFFFFFu) * kPage == t.header; });
    if (!moved) continue;
    char b[4];
    file_.readExact(b, 4, t.header, err::kIndexDamaged);
    t.root = getLe32(b);
  }
}

void IndexFile::reload() {
  dropCache();
  freed_.clear();
  written_.clear();
  uint64_t size = file_.size();
  fileEnd_ = static_cast<uint32_t>((size + kPage - 1) / kPage * kPage);
  if (map_) holdTo(size);
  for (Tag& t : tags_) {
    char b[4];
    file_.readExact(b, 4, t.header, err::kIndexDamaged);
    t.root = getLe32(b);
    t.headerDirty = false;
    ++t.stamp;
  }
  headersDirty_ = false;
  char h[kPage];
  file_.readExact(h, kPage, 0, err::kIndexDamaged);
  version_ = getLe32(h + 8);
  readLog(h);
}

void IndexFile::dropCache() {
  // Only the nodes held are visited, however large the file.
  for (Node* n = newest_; n;) {
    Node* older = n->older;
    slot(n->off / kPage).reset();
    n = older;
  }
  newest_ = oldest_ = nullptr;
  cacheBytes_ = 0;
  dirty_.clear();
  changed_.clear();
}

void IndexFile::flush() {
  if (!writable_) return;
  bool changed = !dirty_.empty() || headersDirty_;
  if (changed && beforeWrite_) beforeWrite_();
  if (!dirty_.empty()) {
    // Nodes are marked clean only once every write has succeeded: a failed flush is done
    // again in full.
    std::vector<Node*> nodes;
    for (uint32_t off : dirty_)
      if (Node* n = cached(off); n && n->dirty) nodes.push_back(n);
    writeNodes(nodes);
    dirty_.clear();
  }
  if (headersDirty_) {
    for (Tag& t : tags_) {
      if (!t.headerDirty) continue;
      char b[4];
      putLe32(b, t.root);
      put(b, 4, t.header);
      noteWritten(t.header);
    }
    for (Tag& t : tags_) t.headerDirty = false;
    headersDirty_ = false;
  }
  if (changed) {
    ++version_;
    writeLog();
  }
}

// ---- search ---------------------------------------------------------------------------------

IndexFile::Node* IndexFile::descend(Tag& t, const char* key, int len, uint32_t rec,
                                    std::vector<Step>* path, bool after) {
  Node* n = load(t, t.root);
  bool whole = len == t.keyLen;
  int depth = 0;
  while (!n->leaf) {
    if (n->n() == 0 || ++depth > 64) damaged();
    int lo = 0, hi = n->n();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = whole ? cmpEntry(n->key(mid), n->recs[mid], key, rec, len)
                    : cmpKey(n->key(mid), key, len);
      if (c < 0 || (after && c == 0)) lo = mid + 1;
      else hi = mid;
    }
    if (lo == n->n()) lo = n->n() - 1;
    if (path) path->push_back({n, lo});
    n = load(t, n->kids[lo]);
  }
  return n;
}

namespace {
// The first entry not below the sought one (with `after`, the first above it).
int leafLowerBound(const char* keys, const std::vector<uint32_t>& recs, int keyLen,
                   const char* key, int len, uint32_t rec, bool after = false) {
  int lo = 0, hi = static_cast<int>(recs.size());
  bool whole = len == keyLen;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const char* k = keys + static_cast<size_t>(mid) * keyLen;
    int c = whole ? cmpEntry(k, recs[mid], key, rec, len) : cmpKey(k, key, len);
    if (c < 0 || (after && c == 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
}  // namespace

bool IndexFile::lowerBound(Tag& t, const char* key, int len, uint32_t rec, Cursor& c) {
  trimIfFull();
  len = std::min(len, t.keyLen);
  // A descending tag is walked from the end of its stored order: the entry sought there is the
  // last one not above the sought key, found as the one before the first above it.
  const bool back = t.descending;
  Node* n = descend(t, key, len, rec, nullptr, back);
  int i = leafLowerBound(n->keys.data(), n->recs, t.keyLen, key, len, rec, back);
  c.stamp = t.stamp;
  c.leaf = n->off;
  c.idx = i;
  if (back) return storedPrev(t, c);
  if (i < n->n()) return true;
  c.idx = n->n() - 1;
  return storedNext(t, c);
}

uint32_t IndexFile::firstRecOf(Tag& t, const char* key) {
  trimIfFull();
  Node* n = descend(t, key, t.keyLen, 0, nullptr, false);
  Cursor c;
  c.stamp = t.stamp;
  c.leaf = n->off;
  c.idx = leafLowerBound(n->keys.data(), n->recs, t.keyLen, key, t.keyLen, 0);
  if (c.idx >= n->n()) {
    c.idx = n->n() - 1;
    if (!storedNext(t, c)) return kNone;
  }
  return std::memcmp(entryKey(t, c), key, t.keyLen) == 0 ? entryRec(t, c) : kNone;
}

bool IndexFile::first(Tag& t, Cursor& c) { return t.descending ? storedLast(t, c) : storedFirst(t, c); }
bool IndexFile::last(Tag& t, Cursor& c) { return t.descending ? storedFirst(t, c) : storedLast(t, c); }
bool IndexFile::next(Tag& t, Cursor& c) { return t.descending ? storedPrev(t, c) : storedNext(t, c); }
bool IndexFile::prev(Tag& t, Cursor& c) { return t.descending ? storedNext(t, c) : storedPrev(t, c); }

bool IndexFile::storedFirst(Tag& t, Cursor& c) {
  trimIfFull();
  Node* n = load(t, t.root);
  int depth = 0;
  while (!n->leaf) {
    if (n->n() == 0 || ++depth > 64) damaged();
    n = load(t, n->kids[0]);
  }
  c.stamp = t.stamp;
  c.leaf = n->off;
  c.idx = -1;
  if (n->n() > 0) {
    c.idx = 0;
    return true;
  }
  return storedNext(t, c);
}

bool IndexFile::storedLast(Tag& t, Cursor& c) {
  trimIfFull();
  Node* n = load(t, t.root);
  int depth = 0;
  while (!n->leaf) {
    if (n->n() == 0 || ++depth > 64) damaged();
    n = load(t, n->kids[n->n() - 1]);
  }
  c.stamp = t.stamp;
  c.leaf = n->off;
  c.idx = n->n();
  if (n->n() > 0) {
    c.idx = n->n() - 1;
    return true;
  }
  return storedPrev(t, c);
}

// Sibling links are followed only forwards in key order and never past as many nodes as the
// file holds: a link that turns back (a cycle) is a damaged file, not an endless walk.
bool IndexFile::storedNext(Tag& t, Cursor& c) {
  trimIfFull();
  Node* n = load(t, c.leaf);
  if (c.idx + 1 < n->n()) {
    ++c.idx;
    return true;
  }
  char passed[kMaxKey];
  uint32_t passedRec = 0;
  bool have = n->n() > 0;
  if (have) {
    std::memcpy(passed, n->key(n->n() - 1), t.keyLen);
    passedRec = n->recs.back();
  }
  for (uint32_t guard = 0; n->right != kNone; ++guard) {
    if (guard > fileEnd_ / kPage) damaged();
    n = load(t, n->right);
    if (!n->leaf) damaged();
    if (n->n() > 0) {
      if (have && cmpEntry(n->key(0), n->recs[0], passed, passedRec, t.keyLen) <= 0) damaged();
      c.leaf = n->off;
      c.idx = 0;
      return true;
    }
  }
  c.leaf = kNone;
  c.idx = -1;
  return false;
}

bool IndexFile::storedPrev(Tag& t, Cursor& c) {
  trimIfFull();
  Node* n = load(t, c.leaf);
  if (c.idx > 0 && c.idx - 1 < n->n()) {
    --c.idx;
    return true;
  }
  char passed[kMaxKey];
  uint32_t passedRec = 0;
  bool have = n->n() > 0;
  if (have) {
    std::memcpy(passed, n->key(0), t.keyLen);
    passedRec = n->recs[0];
  }
  for (uint32_t guard = 0; n->left != kNone; ++guard) {
    if (guard > fileEnd_ / kPage) damaged();
    n = load(t, n->left);
    if (!n->leaf) damaged();
    if (n->n() > 0) {
      if (have && cmpEntry(n->key(n->n() - 1), n->recs.back(), passed, passedRec, t.keyLen) >= 0)
        damaged();
      c.leaf = n->off;
      c.idx = n->n() - 1;
      return true;
    }
  }
  c.leaf = kNone;
  c.idx = -1;
  return false;
}

const char* IndexFile::entryKey(Tag& t, const Cursor& c) {
  Node* n = load(t, c.leaf);
  if (c.idx < 0 || c.idx >= n->n()) damaged();
  return n->key(c.idx);
}
uint32_t IndexFile::entryRec(Tag& t, const Cursor& c) {
  Node* n = load(t, c.leaf);
  if (c.idx < 0 || c.idx >= n->n()) damaged();
  return n->recs[c.idx];
}

void IndexFile::forEach(Tag& t, const std::function<void(const char*, uint32_t)>& fn) {
  Cursor c;
  std::string k;
  for (bool ok = first(t, c); ok; ok = next(t, c)) {
    Node* n = load(t, c.leaf);
    fn(n->key(c.idx), n->recs[c.idx]);
    if (cacheBytes_ > cacheLimit_ && c.idx == n->n() - 1) trim();
  }
}

// ---- changes --------------------------------------------------------------------------------

void IndexFile::propagateMax(std::vector<Step>& path, Node* child) {
  for (size_t s = path.size(); s-- > 0;) {
    Node* p = path[s].node;
    int i = path[s].idx;
    touch(p);
    p->setEntry(i, child->key(child->n() - 1), child->recs[child->n() - 1]);
    if (i != p->n() - 1) break;
    child = p;
  }
}

void IndexFile::splitNode(Tag& t, std::vector<Step>& path, Node* n, int insertedAt) {
  Node* r = alloc(t, n->leaf);
  int cnt = n->n();
  // Appending at the right edge leaves the left node full: sequential inserts pack tightly.
  int m = (insertedAt == cnt - 1 && n->right == kNone) ? cnt - 1 : cnt / 2;
  if (m <= 0) m = 1;
  r->keys.assign(n->keys.begin() + static_cast<ptrdiff_t>(m) * t.keyLen, n->keys.end());
  r->recs.assign(n->recs.begin() + m, n->recs.end());
  n->keys.resize(static_cast<size_t>(m) * t.keyLen);
  n->recs.resize(m);
  if (!n->leaf) {
    r->kids.assign(n->kids.begin() + m, n->kids.end());
    n->kids.resize(m);
  }
  n->shrink();
  if (n->leaf) {
    n->recount();
    r->recount();
  }
  r->right = n->right;
  r->left = n->off;
  if (n->right != kNone) {
    Node* rr = load(t, n->right);
    touch(rr);
    rr->left = r->off;
  }
  n->right = r->off;
  touch(n);
  insertParent(t, path, n, r);
}

void IndexFile::insertParent(Tag& t, std::vector<Step>& path, Node* left, Node* right) {
  if (path.empty()) {
    Node* root = alloc(t, false);
    root->attr = 1;
    left->attr &= static_cast<uint16_t>(~1);
    right->attr &= static_cast<uint16_t>(~1);
    root->insertAt(0, left->key(left->n() - 1), left->recs[left->n() - 1], left->off);
    root->insertAt(1, right->key(right->n() - 1), right->recs[right->n() - 1], right->off);
    t.root = root->off;
    t.headerDirty = true;
    headersDirty_ = true;
    return;
  }
  Step st = path.back();
  path.pop_back();
  Node* p = st.node;
  touch(p);
  p->setEntry(st.idx, left->key(left->n() - 1), left->recs[left->n() - 1]);
  p->insertAt(st.idx + 1, right->key(right->n() - 1), right->recs[right->n() - 1], right->off);
  if (!p->fits()) {
    splitNode(t, path, p, st.idx + 1);
    return;
  }
  if (st.idx + 1 == p->n() - 1) propagateMax(path, p);
}

void IndexFile::insert(Tag& t, const char* key, uint32_t rec) {
  trimIfFull();
  std::vector<Step>& path = steps_;  // its room kept from one change to the next
  path.clear();
  Node* leaf = descend(t, key, t.keyLen, rec, &path);
  int i = leafLowerBound(leaf->keys.data(), leaf->recs, t.keyLen, key, t.keyLen, rec);
  touch(leaf);
  leaf->insertAt(i, key, rec, 0);
  ++t.stamp;
  if (!leaf->fits()) {
    splitNode(t, path, leaf, i);
  } else if (i == leaf->n() - 1) {
    propagateMax(path, leaf);
  }
}

void IndexFile::removeChild(Tag& t, std::vector<Step>& path, Node* child) {
  if (child->left != kNone) {
    Node* l = load(t, child->left);
    touch(l);
    l->right = child->right;
  }
  if (child->right != kNone) {
    Node* r = load(t, child->right);
    touch(r);
    r->left = child->left;
  }
  release(child);
  Step st = path.back();
  path.pop_back();
  Node* p = st.node;
  touch(p);
  p->eraseAt(st.idx);
  if (p->n() == 0) {
    if (path.empty()) {  // the root lost its last child: it becomes an empty leaf
      p->leaf = true;
      p->attr = 3;
      p->kids.clear();
      p->recount();
      p->left = p->right = kNone;
    } else {
      removeChild(t, path, p);
    }
    return;
  }
  if (path.empty() && p->n() == 1) {  // a root with one child gives way to it
    Node* only = load(t, p->kids[0]);
    touch(only);
    only->attr |= 1;
    t.root = only->off;
    t.headerDirty = true;
    headersDirty_ = true;
    release(p);
    return;
  }
  if (st.idx == p->n()) propagateMax(path, p);
}

bool IndexFile::remove(Tag& t, const char* key, uint32_t rec) {
  trimIfFull();
  std::vector<Step>& path = steps_;  // its room kept from one change to the next
  path.clear();
  Node* leaf = descend(t, key, t.keyLen, rec, &path);
  int i = leafLowerBound(leaf->keys.data(), leaf->recs, t.keyLen, key, t.keyLen, rec);
  if (i >= leaf->n() || cmpEntry(leaf->key(i), leaf->recs[i], key, rec, t.keyLen) != 0) return false;
  touch(leaf);
  leaf->eraseAt(i);
  ++t.stamp;
  if (leaf->n() == 0 && !path.empty()) {
    removeChild(t, path, leaf);
  } else if (!leaf->fits()) {
    // The entry after the one removed may share less with its new neighbour than it did: a full
    // leaf can outgrow its page by losing an entry, and is split as an insert would split it.
    splitNode(t, path, leaf, 0);
  } else if (i == leaf->n() && leaf->n() > 0) {
    propagateMax(path, leaf);
  }
  return true;
}

// ---- building a whole file ------------------------------------------------------------------

// Writes pages sequentially through a buffer.
class PageWriter {
 public:
  explicit PageWriter(File& f) : f_(&f) {}
  // Pages from offset 0 on, kept in the buffer while they fit and past that in a temporary file
  // made then (see read()).
  PageWriter() = default;
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  void put(uint32_t off, const char* page) {
    if (!buf_.empty() && off != start_ + buf_.size()) drain();
    if (buf_.empty()) start_ = off;
    buf_.insert(buf_.end(), page, page + IndexFile::kPage);
    if (buf_.size() >= kBuffer) drain();
  }
  void drain() {
    if (buf_.empty()) return;
    if (!f_) {
      own_ = unnamedTemp();
      f_ = &own_;
    }
    f_->writeAt(buf_.data(), buf_.size(), start_);
    buf_.clear();
  }
  // Of the pages put from offset 0 on (with nothing put since the last drain, or nothing
  // drained): `n` bytes from `at`.
  void read(char* to, size_t n, uint64_t at) const {
    if (f_) f_->readExact(to, n, at, err::kIndexDamaged);
    else std::memcpy(to, buf_.data() + at, n);
  }
  bool drained() const { return f_ != nullptr; }

  static constexpr size_t kBuffer = 1u << 20;

 private:
  File* f_ = nullptr;
  File own_;
  std::vector<char> buf_;
  uint64_t start_ = 0;
};

namespace {
struct Sep {
  std::string key;
  uint32_t rec;
  uint32_t off;
};

}  // namespace

// Builds one tree from sorted entries at `pos` onwards; returns the root offset.
uint32_t IndexFile::buildTree(PageWriter& w, uint32_t& pos, int keyLen, char fill,
                          const std::function<bool(const char*&, uint32_t&)>& next) {
  using Node = IndexFile::Node;
  std::vector<Sep> level;
  Node cur;
  cur.keyLen = keyLen;
  cur.fill = fill;
  cur.leaf = true;
  cur.attr = 2;
  // Room for the most entries a leaf can hold, made once.
  cur.keys.reserve(static_cast<size_t>(kLeafRoom / 3 + 2) * keyLen);
  cur.recs.reserve(kLeafRoom / 3 + 2);
  char page[IndexFile::kPage];
  auto emit = [&](Node& n, uint32_t right) {
    n.right = right;
    n.encode(page);
    w.put(n.off, page);
  };
  uint32_t prevOff = IndexFile::kNone;
  auto startLeaf = [&]() {
    cur.keys.clear();
    cur.recs.clear();
    cur.forms.clear();
    cur.data = 0;
    cur.maxRec = 0;
    cur.off = pos;
    pos += IndexFile::kPage;
    cur.left = prevOff;
  };
  startLeaf();
  const char* key;
  uint32_t rec;
  while (next(key, rec)) {
    cur.insertAt(cur.n(), key, rec, 0);
    if (!cur.fits()) {
      cur.eraseAt(cur.n() - 1);
      level.push_back({std::string(cur.key(cur.n() - 1), keyLen), cur.recs.back(), cur.off});
      emit(cur, pos);  // leaves lie in key order, one after the other: its right one comes next
      prevOff = cur.off;
      startLeaf();
      cur.insertAt(0, key, rec, 0);
    }
  }
  if (cur.n() > 0) level.push_back({std::string(cur.key(cur.n() - 1), keyLen), cur.recs.back(), cur.off});
  if (level.size() <= 1) cur.attr = 3;
  emit(cur, IndexFile::kNone);
  if (level.size() <= 1) return cur.off;
  // Interior levels, each node as full as the key width allows, until one node remains.
  int per = (IndexFile::kPage - 12) / (keyLen + 8);
  while (level.size() > 1) {
    std::vector<Sep> up;
    size_t count = (level.size() + per - 1) / per;
    uint32_t first = pos;
    for (size_t k = 0; k < count; ++k) {
      size_t b = level.size() * k / count, e = level.size() * (k + 1) / count;
      Node n;
      n.keyLen = keyLen;
      n.leaf = false;
      n.attr = count == 1 ? 1 : 0;
      n.off = first + static_cast<uint32_t>(k) * IndexFile::kPage;
      n.left = k == 0 ? IndexFile::kNone : n.off - IndexFile::kPage;
      for (size_t j = b; j < e; ++j) n.insertAt(n.n(), level[j].key.data(), level[j].rec, level[j].off);
      emit(n, k + 1 == count ? IndexFile::kNone : n.off + IndexFile::kPage);
      up.push_back({level[e - 1].key, level[e - 1].rec, n.off});
    }
    pos = first + static_cast<uint32_t>(count) * IndexFile::kPage;
    level.swap(up);
  }
  return level[0].off;
}

std::vector<uint32_t> IndexFile::treePages(const Tag& t) {
  std::vector<uint32_t> out;
  std::vector<char> seen(fileEnd_ / kPage, 0);
  std::vector<uint32_t> level{t.root}, below;
  char page[kPage];
  while (!level.empty()) {
    below.clear();
    for (uint32_t off : level) {
      if (off % kPage != 0 || off + kPage > fileEnd_ || seen[off / kPage]) return {};
      seen[off / kPage] = 1;
      out.push_back(off);
      file_.readExact(page, kPage, off, err::kIndexDamaged);
      const int attr = getLe16(page), cnt = getLe16(page + 2);
      if (attr > 7) return {};
      if (attr & 2) continue;
      if (cnt <= 0 || cnt * (t.keyLen + 8) > kInteriorRoom) return {};
      for (int i = 0; i < cnt; ++i) below.push_back(getBe32(page + 12 + i * (t.keyLen + 8) + t.keyLen + 4));
    }
    level.swap(below);
  }
  return out;
}

namespace {

// The pages of a tree copied to `pos` onwards, in the order given, each link moved with them;
// returns the new root.
uint32_t copyTree(PageWriter& w, File& from, uint32_t& pos, int keyLen, const std::vector<uint32_t>& pages) {
  std::unordered_map<uint32_t, uint32_t> to;
  to.reserve(pages.size() * 2);
  for (size_t i = 0; i < pages.size(); ++i) to[pages[i]] = pos + static_cast<uint32_t>(i) * IndexFile::kPage;
  auto moved = [&](uint32_t off) {
    if (off == IndexFile::kNone) return off;
    auto it = to.find(off);
    if (it == to.end())
      throw Error(err::kIndexDamaged, "Fisier index deteriorat " + quote(from.name()), "index");
    return it->second;
  };
  char page[IndexFile::kPage];
  for (uint32_t off : pages) {
    from.readExact(page, IndexFile::kPage, off, err::kIndexDamaged);
    putLe32(page + 4, moved(getLe32(page + 4)));
    putLe32(page + 8, moved(getLe32(page + 8)));
    if (!(getLe16(page) & 2)) {
      const int cnt = getLe16(page + 2);
      for (int i = 0; i < cnt; ++i) {
        char* kid = page + 12 + i * (keyLen + 8) + keyLen + 4;
        putBe32(kid, moved(getBe32(kid)));
      }
    }
    w.put(to[off], page);
  }
  pos += static_cast<uint32_t>(pages.size()) * IndexFile::kPage;
  return to[pages.front()];
}

char fillOf(const IndexFile::BuildTag& bt) { return bt.kind == Value::Kind::Character ? ' ' : '\0'; }

// A tree built from offset 0 through `from`, `end` bytes of it, placed at `pos` onwards with
// each link moved by as much; returns the new root.
uint32_t placeTree(PageWriter& w, uint32_t& pos, int keyLen, const PageWriter& from, uint32_t end, uint32_t root) {
  const uint32_t base = pos;
  auto moved = [base](char* at) {
    const uint32_t off = getLe32(at);
    if (off != IndexFile::kNone) putLe32(at, off + base);
  };
  std::vector<char> block(std::min<size_t>(end, PageWriter::kBuffer));
  for (uint32_t at = 0; at < end;) {
    const size_t n = std::min<size_t>(block.size(), end - at);
    from.read(block.data(), n, at);
    for (size_t o = 0; o < n; o += IndexFile::kPage) {
      char* page = block.data() + o;
      moved(page + 4);
      moved(page + 8);
      if (!(getLe16(page) & 2)) {
        const int cnt = getLe16(page + 2);
        for (int i = 0; i < cnt; ++i) {
          char* kid = page + 12 + i * (keyLen + 8) + keyLen + 4;
          putBe32(kid, getBe32(kid) + base);
        }
      }
      w.put(base + at + static_cast<uint32_t>(o), page);
    }
    at += static_cast<uint32_t>(n);
  }
  pos += end;
  return root + base;
}

}  // namespace

// A tree built on a thread of its own beside the one being written: in memory while small,
// past that in a temporary file (which the page cache holds, not this process).
struct IndexFile::HeldTree {
  PageWriter pages;
  uint32_t end = 0, root = 0;
  std::exception_ptr failed;
  std::thread thread;
};

// A tag's header pages and tree from `pos` onwards (the tree `held` built ahead, if given);
// returns the header's offset.
uint32_t IndexFile::writeTag(PageWriter& w, uint32_t& pos, BuildTag& bt, HeldTree* held) {
  const uint32_t header = pos;
  pos += 1024;
  uint32_t root = 0;
  if (held) {
    if (held->thread.joinable()) held->thread.join();
    if (held->failed) std::rethrow_exception(held->failed);
    root = placeTree(w, pos, bt.keyLen, held->pages, held->end, held->root);
  } else {
    root = bt.copyFrom ? copyTree(w, bt.copyFrom->file_, pos, bt.keyLen, bt.pages)
                       : buildTree(w, pos, bt.keyLen, fillOf(bt), bt.next);
  }
  char h[1024] = {};
  putLe32(h, root);
  putLe32(h + 4, kNone);
  putLe16(h + 12, static_cast<uint16_t>(bt.keyLen));
  uint8_t opt = bt.options;
  if (!bt.def.forExpr.empty()) opt |= 0x08;
  else opt &= static_cast<uint8_t>(~0x08);
  h[14] = static_cast<char>(opt);
  h[15] = 1;
  putLe16(h + 502, bt.descending ? 1 : 0);
  size_t kl = bt.def.key.size() + 1, fl = bt.def.forExpr.size() + 1;
  if (kl + fl > 512) throw Error(err::kKeyTooLong, "Cheie de index prea lunga " + quote(bt.def.name), "index");
  putLe16(h + 504, static_cast<uint16_t>(kl + fl));
  putLe16(h + 506, static_cast<uint16_t>(fl));
  putLe16(h + 510, static_cast<uint16_t>(kl));
  std::memcpy(h + 512, bt.def.key.data(), bt.def.key.size());
  std::memcpy(h + 512 + kl, bt.def.forExpr.data(), bt.def.forExpr.size());
  w.put(header, h);
  w.put(header + kPage, h + kPage);
  return header;
}

namespace {
// A tag's name as the directory keys it.
std::string dirKey(const std::string& name) {
  std::string k = name;
  for (char& c : k) c = static_cast<char>(upper1250(static_cast<unsigned char>(c)));
  k.resize(10, ' ');
  return k;
}
}  // namespace

// The directory's tree of (name, header offset) from `pos` onwards; returns its root.
uint32_t IndexFile::writeDirectory(PageWriter& w, uint32_t& pos, std::vector<std::pair<std::string, uint32_t>> dir) {
  std::sort(dir.begin(), dir.end());
  size_t di = 0;
  return buildTree(w, pos, 10, ' ', [&](const char*& key, uint32_t& rec) {
    if (di >= dir.size()) return false;
    key = dir[di].first.data();
    rec = dir[di].second;
    ++di;
    return true;
  });
}

void IndexFile::build(const std::filesystem::path& target, std::vector<BuildTag>& tags) {
  std::filesystem::path tmp = target;
  tmp += ".new";
  {
    File f = File::create(tmp);
    PageWriter w(f);
    uint32_t pos = 1024;
    // The trees sorted from the rows past the first are built beside it, each apart, and placed
    // in turn: the file is the one a build of one tree after another writes.
    std::vector<HeldTree> held(tags.size());
    struct Join {
      std::vector<HeldTree>& held;
      ~Join() {
        for (HeldTree& h : held)
          if (h.thread.joinable()) h.thread.join();
      }
    } join{held};
    std::vector<char> ahead(tags.size(), 0);
    for (size_t i = 1; i < tags.size(); ++i) {
      if (tags[i].copyFrom || !tags[i].next) continue;
      HeldTree& h = held[i];
      BuildTag& bt = tags[i];
      try {
        h.thread = std::thread([&h, &bt] {
          try {
            h.root = buildTree(h.pages, h.end, bt.keyLen, fillOf(bt), bt.next);
            if (h.pages.drained()) h.pages.drain();
          } catch (...) {
            h.failed = std::current_exception();
          }
        });
        ahead[i] = 1;
      } catch (const std::system_error&) {
        break;  // the rest are built in turn
      }
    }
    std::vector<std::pair<std::string, uint32_t>> dir;
    for (size_t i = 0; i < tags.size(); ++i) {
      uint32_t header = writeTag(w, pos, tags[i], ahead[i] ? &held[i] : nullptr);
      dir.emplace_back(dirKey(tags[i].def.name), header);
    }
    uint32_t dirRoot = writeDirectory(w, pos, std::move(dir));
    char h[1024] = {};
    putLe32(h, dirRoot);
    putLe32(h + 4, kNone);
    putLe16(h + 12, 10);
    h[14] = static_cast<char>(kDirectoryOptions);
    h[15] = 1;
    putLe16(h + 504, 2);
    putLe16(h + 506, 1);
    putLe16(h + 510, 1);
    w.put(0, h);
    w.put(kPage, h + kPage);
    w.drain();
    if (f.size() < pos) f.truncate(pos);
  }
  if (!renameFile(tmp, target)) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw Error(err::kWrite, "Eroare la scriere " + quote(target.filename().string()), "index");
  }
}

// ---- a tag added or dropped in place --------------------------------------------------------

// The other tags' pages stay where they are: the new tag and a new directory go past the end,
// and only the directory header's one write makes them the file's. Stopped before it, the file
// holds the old directory, whatever lies past its pages.
void IndexFile::appendTag(BuildTag& bt, std::span<const Field> fields) {
  flush();
  if (beforeWrite_) beforeWrite_();
  const uint32_t from = std::max(fileEnd_, static_cast<uint32_t>((file_.size() + kPage - 1) / kPage * kPage));
  uint32_t pos = from, header = 0, dirRoot = 0;
  std::vector<std::pair<std::string, uint32_t>> dir;
  for (const Tag& t : tags_) dir.emplace_back(dirKey(t.def.name), t.header);
  try {
    PageWriter w(file_);
    header = writeTag(w, pos, bt);
    dir.emplace_back(dirKey(bt.def.name), header);
    dirRoot = writeDirectory(w, pos, std::move(dir));
    w.drain();
  } catch (...) {
    try {
      file_.truncate(from);
      mappedTo(from);
    } catch (const Error&) {
      // the pages past the directory's stay unreferenced
    }
    throw;
  }
  char th[1024];
  file_.readExact(th, sizeof th, header, err::kIndexDamaged);
  const uint32_t dirBefore = getLe32(head_);
  for (uint32_t p = from; p < pos && written_.size() <= static_cast<size_t>(kLogRoom); p += kPage) noteWritten(p);
  switchDirectory(dirRoot);
  fileEnd_ = pos;
  tags_.push_back(tagFromHeader(th, header, bt.def.name, fields));
  for (Tag& t : tags_) ++t.stamp;
  appended_ = {true, header, pos, dirBefore, version_};
}

bool IndexFile::dropAppended(int i) {
  if (!appended_.valid || i != static_cast<int>(tags_.size()) - 1 || tags_[i].header != appended_.header ||
      dirty() || version_ != appended_.version)
    return false;
  // Nothing written since the tag was added, here or by another process: the file ends with
  // its pages and the directory written with it.
  char h[12];
  file_.readExact(h, sizeof h, 0, err::kIndexDamaged);
  if (getLe32(h + 8) != version_ || (file_.size() + kPage - 1) / kPage * kPage != appended_.end) return false;
  if (beforeWrite_) beforeWrite_();
  for (uint32_t p = appended_.header; p < appended_.end && written_.size() <= static_cast<size_t>(kLogRoom);
       p += kPage)
    noteWritten(p);
  switchDirectory(appended_.dirBefore);
  appended_.valid = false;
  tags_.pop_back();
  dropCache();
  freed_.clear();
  fileEnd_ = appended_.header;
  mappedTo(appended_.header);
  file_.truncate(appended_.header);  // stopped before, the file keeps unreferenced pages past the rest
  for (Tag& t : tags_) ++t.stamp;
  return true;
}

// The directory header points at the directory rooted at `root`, with the next change number,
// in one write.
void IndexFile::switchDirectory(uint32_t root) {
  putLe32(head_, root);
  ++version_;
  writeLog(true);
}

}  // namespace kempa::table
