#include "platform/table/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/digit_span.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"


namespace kempa::table {

Table::Impl::~Impl() {
  if (!dbf.isOpen()) return;
  if (share.held) dropHeld();
  lock::forgetOpen(dbf.fd());
  if (share.served) lock::releaseAll(dbf.fd());  // at once, before the close
}

// ---- Table: create, open, close -------------------------------------------------------------

Table::Table() = default;
Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }
Table::Table(Table&& o) noexcept : impl_(std::move(o.impl_)) {
  if (impl_) impl_->self = this;
}
Table& Table::operator=(Table&& o) noexcept {
  if (this != &o) {
    try {
      close();
    } catch (...) {
    }
    impl_ = std::move(o.impl_);
    if (impl_) impl_->self = this;
  }
  return *this;
}
Table::~Table() {
  try {
    close();
  } catch (...) {
  }
}

namespace {
void checkFields(std::span<const Field> fields) {
  if (fields.empty() || fields.size() > 255) fail(err::kStructure, "Structura gresita", "", "creare");
  std::vector<std::string> seen;
  int rl = 1;
  for (const auto& f : fields) {
    std::string n = lower(f.name);
    bool ok = !n.empty() && n.size() <= 10 && ((n[0] >= 'a' && n[0] <= 'z') || n[0] == '_');
    for (char c : n) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) ok = false;
    switch (f.type) {
      case FieldType::Character: ok = ok && f.width >= 1 && f.width <= 254 && f.decimals == 0; break;
      case FieldType::Numeric:
      case FieldType::Float:
        ok = ok && f.width >= 1 && f.width <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.width - 2);
        break;
      case FieldType::Memo: ok = ok && f.width == 10; break;
      case FieldType::Logical: ok = ok && f.width == 1; break;
      case FieldType::Date: ok = ok && f.width == 8; break;
      default: ok = false;
    }
    if (!ok) fail(err::kStructure, "Structura gresita", f.name, "creare");
    seen.push_back(n);
    rl += f.width;
  }
  if (rl > 65535) fail(err::kStructure, "Structura gresita", fields.back().name, "creare");
}
}  // namespace

Table Table::create(const fs::path& file, std::span<const Field> fields, std::span<const TagSpec> tags) {
  checkFields(fields);
  std::vector<Field> fs2(fields.begin(), fields.end());
  for (auto& f : fs2) f.name = lower(f.name);
  bool hasMemo = std::any_of(fs2.begin(), fs2.end(), [](const Field& f) { return f.type == FieldType::Memo; });
  fs::path p = locate(withExtension(file));
  uint8_t version = hasMemo ? 0xF5 : 0x03;
  // Tags are checked before anything is written.
  {
    auto probe = std::make_unique<Impl>();
    probe->fields = fs2;
    for (const auto& t : tags) {
      if (t.name.empty() || t.name.size() > 10) fail(err::kTagName, "Nume de cheie gresit", t.name, "creare");
      Expr k = Expr::compile(t.key, fs2);
      if (k.kind() == Value::Kind::Character && (k.width() <= 0 || k.width() > IndexFile::kMaxKey))
        fail(err::kKeyTooLong, "Cheie de index prea lunga", t.name, "creare");
      if (!t.forExpr.empty() && Expr::compile(t.forExpr, fs2).kind() != Value::Kind::Logical)
        fail(err::kExprType, "Tipuri nepotrivite in expresie", t.forExpr, "creare");
    }
  }
  std::vector<char> h = Impl::headerBytes(version, fs2, 0, kLdid1250, 0);
  h.push_back(0x1A);
  {
    File f = File::create(p);
    f.writeAt(h.data(), h.size(), 0);
  }
  fs::path cdx = sibling(p, ".cdx"), fpt = sibling(p, ".fpt");
  std::error_code ec;
  fs::remove(cdx, ec);
  if (hasMemo) MemoFile::create(fpt);
  OpenOptions o;
  o.access = Access::Exclusive;
  Table t = open(p, o);
  if (!tags.empty()) {
    t.impl_->rebuild(std::vector<TagSpec>(tags.begin(), tags.end()), -1);
  }
  return t;
}

Table Table::createFrom(const fs::path& file, const Table& model, bool withTags) {
  std::vector<TagSpec> tags;
  if (withTags) tags = model.tags();
  return create(file, model.fields(), tags);
}

namespace {
// A new data file and memo file that a stopped pack or replacement had begun to put in place are
// put there whole before the table is opened; the one that began keeps the new data file open
// alone until it is done, so a live one is left alone.
void finishLeftMoves(const fs::path& dbf, bool readOnly) {
  const fs::path marker = movesMarker(dbf);
  std::error_code ec;
  if (!fs::exists(marker, ec)) return;
  fs::path data = dbf;
  for (const auto& [from, to] : readMoves(marker))
    if (equalNoCase(fileName(to), fileName(dbf)) && fs::exists(from, ec)) data = from;
  int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const bool alive = lock::busy(fd, lock::Kind::Read, lock::kOpenByte);
  ::close(fd);
  if (alive) return;
  try {
    finishMoves(marker);
  } catch (const Error&) {
    if (!readOnly) throw;
  }
}
}  // namespace

namespace {
// A shared open alone with the table for a moment, to repair what a dead writer left: the alone
// byte tells the opens refused meanwhile to wait rather than take it for an exclusive open.
bool takeAlone(int fd) {
  if (!lock::take(fd, lock::Kind::Write, lock::kAloneByte, 1, false)) return false;
  if (lock::take(fd, lock::Kind::Write, lock::kOpenByte, 1, false)) return true;
  lock::release(fd, lock::kAloneByte);
  return false;
}

void leaveAlone(int fd) {
  lock::take(fd, lock::Kind::Read, lock::kOpenByte, 1, false);
  lock::release(fd, lock::kAloneByte);
}
}  // namespace

Table Table::open(const fs::path& file, OpenOptions options) {
  fs::path want = withExtension(file);
  fs::path p = locate(want);
  if (!fs::exists(p)) fail(err::kTableMissing, "Fisier inexistent", lower(fileName(want)), "deschidere");
  finishLeftMoves(p, options.readOnly);
  auto impl = std::make_unique<Impl>();
  impl->opt = options;
  impl->hideDeleted = options.hideDeleted;
  impl->path = p;
  bool exclusive = options.access == Access::Exclusive;
  impl->dbf = File::open(p, !options.readOnly || exclusive, err::kTableMissing);
  {
    // Held by another workstation, or open there against this kind of open: refused.
    struct stat st;
    ::fstat(impl->dbf.fd(), &st);
    int fd = impl->dbf.fd();
    std::string name = lower(fileName(p));
    // The open's lock first, the look at the hold after it (a hold is taken the other way
    // round): of an open and a hold taken at once, one always sees the other.
    const lock::Kind kind = exclusive ? lock::Kind::Write : lock::Kind::Read;
    for (int refused = 0; !lock::take(fd, kind, lock::kOpenByte, 1, false);) {
      if (!lock::heldHere(st.st_dev, st.st_ino) && lock::busy(fd, lock::Kind::Read, lock::kHoldByte))
        fail(err::kHeld, "Tabela retinuta de alta statie", name, "deschidere");
      // Another shared open alone for a repair: it lets the open byte go back when done.
      if (lock::busy(fd, lock::Kind::Read, lock::kAloneByte)) {
        lock::take(fd, lock::Kind::Read, lock::kAloneByte, 1, true);
        lock::release(fd, lock::kAloneByte);
        continue;
      }
      // Once more: the repair may have ended between the refusal and the look.
      if (refused++ > 0) fail(err::kOpenRefused, "Fisier folosit de alta statie", name, "deschidere");
    }
    if (!lock::heldHere(st.st_dev, st.st_ino) &&
        (lock::busy(fd, lock::Kind::Read, lock::kHoldByte) || lock::marked(p)))
      fail(err::kHeld, "Tabela retinuta de alta statie", name, "deschidere");
  }
  impl->share.multi = !exclusive;
  impl->share.served = impl->share.multi && onFileServer(p.has_parent_path() ? p.parent_path() : fs::path("."));
  {
    // The change counter is taken before the rows are counted, never after: a row another
    // process publishes in between makes the first section see a new counter and count again,
    // where the reverse order would keep the old count under the new counter.
    unsigned char h[32] = {};
    impl->dbf.readAt(h, 32, 0);
    impl->share.counter = getLe32(h + kCounterBytes);
    impl->share.generation = getLe32(h + kGenerationBytes);
    impl->share.seenCount = static_cast<long>(getLe32(h + 4));
    std::memcpy(impl->share.header, h, 32);
  }
  impl->readHeader();
  probe::hit("open", p, 0, probe::Phase::After);
  // A row a writer left half-written is written again from its journal, when no other process
  // has the table open (else the first section under the lock does it).
  if (!options.readOnly && impl->journalPending()) {
    const int fd = impl->dbf.fd();
    if (exclusive) {
      impl->replayJournal();
    } else if (takeAlone(fd)) {
      impl->replayJournal();  // looks at the journal again: its writer may have ended since
      leaveAlone(fd);
    }
  }
  bool needMemo = memoVersion(impl->version) ||
                  std::any_of(impl->fields.begin(), impl->fields.end(),
                              [](const Field& f) { return f.type == FieldType::Memo; });
  if (needMemo) {
    bool dbt = impl->version == 0x83 || impl->version == 0x8B;
    fs::path mp = sibling(p, dbt ? ".dbt" : ".fpt");
    impl->memoPath = mp;
    if (!fs::exists(mp)) {
      bool anyMemo = std::any_of(impl->fields.begin(), impl->fields.end(),
                                 [](const Field& f) { return f.type == FieldType::Memo; });
      if (anyMemo) fail(err::kMemoMissing, "Fisier memo inexistent", fileName(mp), "deschidere");
    } else {
      impl->memo = MemoFile::open(mp, impl->version == 0x83 ? MemoFile::Kind::DbtIII
                                      : impl->version == 0x8B ? MemoFile::Kind::DbtIV
                                                             : MemoFile::Kind::Fpt,
                                  !options.readOnly);
    }
  }
  impl->openIndex();
  char mark = 0;
  impl->dbf.readAt(&mark, 1, kIndexMarkByte);
  if (mark != 0) {
    // A writer died with index work unfinished. Repaired here when no other process has the
    // table open; until then its tags refuse to serve.
    bool alone = exclusive, tookAlone = false;
    if (!alone && !options.readOnly) probe::hit("open alone", p, 0, probe::Phase::Before);
    if (!alone && !options.readOnly && takeAlone(impl->dbf.fd())) {
      tookAlone = true;
      // The mark was read beside the other opens: a writer at work then may have ended and gone
      // since. Only a mark still set now is a dead writer's, and its repair keeps the rows the
      // header counts now.
      impl->dbf.readAt(&mark, 1, kIndexMarkByte);
      alone = mark != 0;
      if (alone) {
        unsigned char h[32];
        impl->dbf.readAt(h, 32, 0);
        const long hc = static_cast<long>(getLe32(h + 4));
        const uint64_t size = impl->dbf.size();
        const long room = static_cast<long>(size > impl->headerLen ? (size - impl->headerLen) / impl->recLen : 0);
        impl->cutShort = hc > room;
        impl->count = std::min(hc, room);
      }
    }
    if (alone && !options.readOnly) {
      bool wasMulti = impl->share.multi;
      impl->share.multi = false;
      impl->repairAfterCrash();
      impl->share.multi = wasMulti;
      if (wasMulti) {
        unsigned char h[32];
        impl->dbf.readAt(h, 32, 0);
        impl->share.counter = getLe32(h + kCounterBytes) + 1;
        impl->share.seenCount = static_cast<long>(getLe32(h + 4));
        impl->share.generation = getLe32(h + kGenerationBytes);
        putLe32(h + kCounterBytes, impl->share.counter);
        impl->dbf.writeAt(h + kCounterBytes, 4, kCounterBytes);
        std::memcpy(impl->share.header, h, 32);
      }
    } else if (alone) {
      impl->staleIndex = impl->cdx != nullptr;  // alone but read-only: it cannot repair
    }
    if (tookAlone) leaveAlone(impl->dbf.fd());
    // Otherwise a writer of another process may be at work: the first section under the lock
    // tells a dead writer's mark from a live one's.
  }
  lock::noteOpen(impl->dbf.fd(), exclusive);
  Table t(std::move(impl));
  t.impl_->setEof();
  t.impl_->bof = false;
  if (t.impl_->count > 0) t.impl_->top(false);
  return t;
}

void Table::close() {
  if (!impl_) return;
  std::unique_ptr<Impl> impl = std::move(impl_);
  if (!impl->opt.readOnly) impl->flushAll();
}

bool Table::isOpen() const { return impl_ != nullptr; }

namespace {
Table::Impl& need(const std::unique_ptr<Table::Impl>& p) {
  if (!p) throw Error(err::kNotOpen, "Tabela nedeschisa " + quote(""), "tabela");
  return *p;
}
}  // namespace

void Table::flush() {
  Impl& m = need(impl_);
  if (!m.opt.readOnly) m.flushAll();
}
const fs::path& Table::path() const { return need(impl_).path; }
std::string Table::name() const { return lower(need(impl_).path.stem().string()); }
bool Table::exclusive() const { return need(impl_).opt.access == Access::Exclusive; }
int Table::version() const { return need(impl_).version; }
int Table::codePage() const {
  int cp = codePageOf(need(impl_).ldid);
  return cp;
}

// ---- structure ------------------------------------------------------------------------------

const std::vector<Field>& Table::fields() const { return need(impl_).fields; }
int Table::fieldCount() const { return static_cast<int>(need(impl_).fields.size()); }
int Table::findField(std::string_view name) const {
  const Impl& m = need(impl_);
  auto it = m.byName.find(lower(std::string(name)));
  return it == m.byName.end() ? -1 : it->second;
}
int Table::field(std::string_view name) const {
  int f = findField(name);
  if (f < 0) fail(err::kFieldUnknown, "Camp inexistent", lower(std::string(name)), "camp");
  return f;
}

// ---- position -------------------------------------------------------------------------------

long Table::recordCount() const {
  Impl& m = need(impl_);
  return m.reading([&] { return m.count; }) + (m.pendingAppend() ? 1 : 0);
}
long Table::recno() const {
  // A shared append takes its number when it is written: asking for it writes the row now.
  Impl& m = need(impl_);
  if (m.pendingAppend()) m.commit();
  return m.recno;
}
bool Table::bof() const { return need(impl_).bof; }
bool Table::eof() const { return need(impl_).eof; }
void Table::goTop() { need(impl_).top(false); }
void Table::goBottom() { need(impl_).top(true); }
void Table::go(long r) {
  Impl& m = need(impl_);
  m.commit();
  m.reading([&] {
    if (r < 1 || r > m.count) fail(err::kNoRecord, "Inregistrare inexistenta", std::to_string(r), "pozitionare");
    m.moveTo(r);
    m.cursor = {};
  });
}
void Table::skip(long n) { need(impl_).step(n); }

// ---- values ---------------------------------------------------------------------------------

namespace {
const Field& fieldAt(const Table::Impl& m, int f) {
  if (f < 0 || f >= static_cast<int>(m.fields.size()))
    fail(err::kFieldUnknown, "Camp inexistent", std::to_string(f), "camp");
  return m.fields[f];
}
[[noreturn]] void wrongType(const Field& fd) {
  fail(err::kFieldType, "Tip de camp nepotrivit", fd.name, "camp");
}
// An amount that cannot be read is never taken as zero: the field and the row are named.
[[noreturn]] void badAmount(const Error& e, const Field& fd, long row, const char* p) {
  throw Error(e.number(), "Valoare numerica gresita " + quote(fd.name + " rand " + std::to_string(row)) + " " +
                              std::string(p, fd.width), "citire");
}
bool numericType(FieldType t) {
  return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer ||
         t == FieldType::Double || t == FieldType::Currency;
}
}  // namespace

std::string Table::str(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type == FieldType::Memo) return memo(f);
  const char* p = m.cur + m.offsets[f];
  switch (fd.type) {
    case FieldType::Integer: case FieldType::Double: case FieldType::Currency:
      return num(f).toString();
    case FieldType::DateTime: return date(f);
    default: return std::string(p, m.valueWidth(f, m.cur));
  }
}

Decimal Table::num(int f) const {
  // The usual case first, read row by row in scans: numeric text as this family writes it.
  if (const Impl* q = impl_.get(); q && f >= 0 && static_cast<size_t>(f) < q->fields.size()) {
    const Field& fd = q->fields[f];
    long long v;
    if ((fd.type == FieldType::Numeric || fd.type == FieldType::Float) &&
        fastDecimal(q->shapes[f], q->cur + q->offsets[f], v))
      return Decimal::fromScaled(v, fd.decimals);
  }
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (!numericType(fd.type)) wrongType(fd);
  const char* p = m.cur + m.offsets[f];
  try {
    return decodeNumber(fd.type, std::string_view(p, fd.width), fd.decimals);
  } catch (const Error& e) {
    badAmount(e, fd, m.recno, p);
  }
}

bool Table::logical(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Logical) wrongType(fd);
  return decodeLogical(m.cur[m.offsets[f]]);
}

std::string Table::date(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Date && fd.type != FieldType::DateTime) wrongType(fd);
  return decodeDate(fd.type, std::string_view(m.cur + m.offsets[f], fd.width));
}

std::string Table::memo(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Memo) wrongType(fd);
  for (const auto& [mf, text] : m.memoEdits)
    if (mf == f) return text;
  if (m.eof || !m.memo) return {};
  return m.memo->read(m.memoBlock(m.cur, f));
}

Value Table::value(int f) const {
  const Field& fd = fieldAt(need(impl_), f);
  switch (fd.type) {
    case FieldType::Character: return Value::text(str(f));
    case FieldType::Memo: return Value::text(memo(f));
    case FieldType::Logical: return Value::logical(logical(f));
    case FieldType::Date: case FieldType::DateTime: return Value::date(date(f));
    default: return Value::number(num(f));
  }
}

void Table::setStr(int f, std::string_view text) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type == FieldType::Memo) return setMemo(f, text);
  if (fd.type != FieldType::Character) wrongType(fd);
  m.beginEdit();
  m.touched[f] = 1;
  char* p = m.edit.data() + m.offsets[f];
  size_t n = std::min(text.size(), static_cast<size_t>(fd.width));
  std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', fd.width - n);
}

void Table::setNum(int f, const Decimal& v) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (!numericType(fd.type)) wrongType(fd);
  char tmp[32];
  // An amount of at most the field's decimals (cents into N(17,2)) is written from its mantissa
  // at those decimals; one that needs rounding, or a text too wide, takes the road of every
  // numeric type.
  __int128 mantissa = v.mantissa();
  auto in64 = [&] { return mantissa <= INT64_MAX && mantissa >= INT64_MIN; };
  bool fast = (fd.type == FieldType::Numeric || fd.type == FieldType::Float) && v.scale() <= fd.decimals;
  for (int sc = v.scale(); fast && sc < fd.decimals; ++sc) {
    fast = in64();  // so that the product stays far inside 128 bits
    mantissa *= fast ? 10 : 1;
  }
  fast = fast && in64() && encodeScaled(tmp, fd.width, fd.decimals, static_cast<long long>(mantissa));
  if (!fast) encodeNumber(fd.type, tmp, fd.width, fd.decimals, v, fd.name);
  m.beginEdit();
  m.touched[f] = 1;
  std::memcpy(m.edit.data() + m.offsets[f], tmp, fd.width);
}

void Table::setLogical(int f, bool v) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Logical) wrongType(fd);
  m.beginEdit();
  m.touched[f] = 1;
  m.edit[m.offsets[f]] = v ? 'T' : 'F';
}

void Table::setDate(int f, std::string_view d) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Date && fd.type != FieldType::DateTime) wrongType(fd);
  bool blankDate = d.find_first_not_of(' ') == std::string_view::npos;
  if (!blankDate && (d.size() != 8 || d.find_first_not_of("0123456789") != std::string_view::npos))
    fail(err::kFieldValue, "Valoare gresita pentru campul", fd.name, "scriere");
  m.beginEdit();
  m.touched[f] = 1;
  encodeDate(fd.type, m.edit.data() + m.offsets[f], d);
}

void Table::setMemo(int f, std::string_view text) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Memo) wrongType(fd);
  if (!m.memo) fail(err::kMemoMissing, "Fisier memo inexistent", fileName(m.memoPath), "scriere");
  m.beginEdit();
  m.touched[f] = 1;
  for (auto& [mf, t] : m.memoEdits) {
    if (mf == f) {
      t = std::string(text);
      return;
    }
  }
  m.memoEdits.emplace_back(f, std::string(text));
}

void Table::setValue(int f, const Value& v) {
  const Field& fd = fieldAt(need(impl_), f);
  switch (fd.type) {
    case FieldType::Character:
    case FieldType::Memo: setStr(f, v.kind() == Value::Kind::Numeric ? v.num().toString() : v.str()); return;
    case FieldType::Logical: setLogical(f, v.truth()); return;
    case FieldType::Date: case FieldType::DateTime: setDate(f, v.str()); return;
    default: setNum(f, v.kind() == Value::Kind::Character ? parseVal(v.str()) : v.num()); return;
  }
}

void Table::setFrom(const Table& from) {
  const Impl& src = need(from.impl_);
  Impl& m = need(impl_);
  Impl::FromMap& map = m.fromMap;
  if (map.src != src.serial) {
    map.field.assign(m.fields.size(), -1);
    map.raw.assign(m.fields.size(), 0);
    for (size_t i = 0; i < m.fields.size(); ++i) {
      const int sf = from.findField(m.fields[i].name);
      map.field[i] = sf;
      if (sf < 0) continue;
      const Field& a = m.fields[i];
      const Field& b = src.fields[sf];
      map.raw[i] = a.type == b.type && a.width == b.width && a.decimals == b.decimals && a.type != FieldType::Memo;
    }
    map.whole = m.recLen == src.recLen && m.nullFlagsAt < 0 && src.nullFlagsAt < 0 && !m.fields.empty() &&
                m.offsets.back() + m.fields.back().width == m.recLen;
    for (size_t i = 0; i < m.fields.size() && map.whole; ++i)
      map.whole = map.raw[i] && src.offsets[map.field[i]] == m.offsets[i];
    map.src = src.serial;
  }
  if (map.whole) {
    m.beginEdit();
    std::fill(m.touched.begin(), m.touched.begin() + static_cast<long>(m.fields.size()), 1);
    std::memcpy(m.edit.data() + 1, src.cur + 1, m.recLen - 1u);
    return;
  }
  // One edit for all the fields copied as they are.
  if (std::find(map.raw.begin(), map.raw.end(), 1) != map.raw.end()) m.beginEdit();
  for (size_t i = 0; i < m.fields.size(); ++i) {
    const int sf = map.field[i];
    if (sf < 0) continue;
    if (map.raw[i]) {
      m.touched[i] = 1;
      std::memcpy(m.edit.data() + m.offsets[i], src.cur + src.offsets[sf], m.fields[i].width);
    } else {
      setValue(static_cast<int>(i), from.value(sf));
    }
  }
}

// ---- rows -----------------------------------------------------------------------------------

void Table::appendBlank() {
  Impl& m = need(impl_);
  m.requireWritable();
  m.commit();
  m.makeAbsentIndex();
  // A tag this engine cannot keep refuses the append before anything is written.
  if (m.cdx)
    for (const auto& t : m.cdx->tags()) m.checkTag(t);
  // Rows going into an empty table alone are indexed by sort once they are all there.
  if (!m.share.multi && m.count == 0 && !m.deferKeys && m.cdx && !m.cdx->tags().empty() &&
      !m.staleIndex)
    m.deferIndex();
  // A shared append's row is written with its fields in one section at the commit, where it
  // takes its number; until then it stands past the last row seen.
  if (!m.share.multi) ++m.count;
  m.recno = m.count + (m.share.multi ? 1 : 0);
  m.edit = m.blank;
  m.orig = m.blank;
  m.cur = m.edit.data();
  m.dirty = true;
  m.isNew = true;
  m.lockNew = false;
  m.touched.assign(m.fields.size() + 1, 1);
  m.eof = m.bof = false;
  m.cursor = {};
}

void Table::markDeleted() {
  Impl& m = need(impl_);
  m.beginEdit();
  m.touched.back() = 1;
  m.edit[0] = '*';
}

void Table::recall() {
  Impl& m = need(impl_);
  m.beginEdit();
  m.touched.back() = 1;
  m.edit[0] = ' ';
}

bool Table::deleted() const {
  const Impl& m = need(impl_);
  return !m.eof && m.cur[0] == '*';
}

void Table::setHideDeleted(bool hide) { need(impl_).hideDeleted = hide; }
bool Table::hideDeleted() const { return need(impl_).hideDeleted; }

void Table::pack() {
  Impl& m = need(impl_);
  m.requireExclusive("pack");
  m.flushAll();
  // The kept rows go to a new data file beside the old one, their memos to a new memo file
  // (the live ones only), and both are renamed over the old ones: a stop before the renames
  // leaves the old pair whole, one after the first leaves a note the next open finishes from.
  fs::path tmp = m.path;
  tmp += ".new";
  const bool memos = m.memo && m.version != 0x83 && m.version != 0x8B &&
                     std::any_of(m.fields.begin(), m.fields.end(),
                                 [](const Field& f) { return f.type == FieldType::Memo; });
  fs::path tmpMemo = m.memoPath;
  tmpMemo += ".new";
  long kept = 0;
  File out = File::create(tmp);
  // The new file is locked as this open's before it takes the name, so that no other process
  // opens the table between the rename and the end of the pack.
  if (!lock::take(out.fd(), lock::Kind::Write, lock::kOpenByte, 1, false)) {
    std::error_code ec;
    fs::remove(tmp, ec);
    fail(err::kWrite, "Eroare la scriere", fileName(m.path), "pack");
  }
  std::optional<MemoFile> newMemo;
  const fs::path marker = movesMarker(m.path);
  bool noted = false;
  try {
    if (memos) newMemo = MemoFile::create(tmpMemo, m.memo->blockSize());
    std::vector<int> memoFields;
    for (size_t f = 0; f < m.fields.size(); ++f)
      if (m.fields[f].type == FieldType::Memo) memoFields.push_back(static_cast<int>(f));
    std::vector<char> h(m.headerLen);
    m.dbf.readExact(h.data(), h.size(), 0, err::kTableDamaged);
    h[kIndexMarkByte] = m.cdx ? 1 : 0;  // the index is rebuilt after the rename
    out.writeAt(h.data(), h.size(), 0);
    long per = std::max<long>(1, static_cast<long>(kBlockBytes / m.recLen));
    std::vector<char> in, keep;
    for (long r = 1; r <= m.count; r += per) {
      long n = std::min(per, m.count - r + 1);
      in.resize(static_cast<size_t>(n) * m.recLen);
      m.dbf.readExact(in.data(), in.size(), m.headerLen + static_cast<uint64_t>(r - 1) * m.recLen, err::kTableDamaged);
      keep.clear();
      for (long i = 0; i < n; ++i) {
        char* rp = in.data() + static_cast<size_t>(i) * m.recLen;
        if (rp[0] == '*') continue;
        if (newMemo)
          for (int f : memoFields)
            if (uint32_t b = m.memoBlock(rp, f)) m.setMemoBlock(rp, f, newMemo->write(m.memo->read(b)));
        keep.insert(keep.end(), rp, rp + m.recLen);
      }
      out.writeAt(keep.data(), keep.size(), m.headerLen + static_cast<uint64_t>(kept) * m.recLen);
      kept += static_cast<long>(keep.size() / m.recLen);
    }
    char eofMark = 0x1A;
    out.writeAt(&eofMark, 1, m.headerLen + static_cast<uint64_t>(kept) * m.recLen);
    unsigned char c[4];
    putLe32(c, static_cast<uint32_t>(kept));
    out.writeAt(c, 4, 4);
    out.sync();
    lock::FollowingHolds follow(m.path, tmp);
    if (newMemo) {
      newMemo->sync();
      noteMoves(marker, {{tmpMemo, m.memoPath}, {tmp, m.path}});
      noted = true;
      if (!renameFile(tmpMemo, m.memoPath)) fail(err::kWrite, "Eroare la scriere", fileName(m.memoPath), "pack");
    }
    if (!renameFile(tmp, m.path)) fail(err::kWrite, "Eroare la scriere", fileName(m.path), "pack");
  } catch (...) {
    out.close();
    newMemo.reset();
    if (!noted) {
      // Nothing moved: the old pair stands.
      std::error_code ec;
      fs::remove(tmp, ec);
      fs::remove(tmpMemo, ec);
    }
    throw;
  }
  if (noted) dropMoves(marker);
  out.rename(m.path);
  lock::forgetOpen(m.dbf.fd());
  m.dbf = std::move(out);
  lock::noteOpen(m.dbf.fd(), true);
  if (newMemo) m.memo = MemoFile::open(m.memoPath, MemoFile::Kind::Fpt, true);
  m.count = kept;
  m.indexMarked = m.cdx != nullptr;
  m.forgetBlock();
  m.indexAnew();
  m.top(false);
}

namespace {
bool holdsNoKey(IndexFile& ix) {
  IndexFile::Cursor c;
  for (IndexFile::Tag& t : ix.tags())
    if (ix.first(t, c)) return false;
  return true;
}
}  // namespace

void Table::zap() {
  Impl& m = need(impl_);
  m.requireExclusive("zap");
  // Rows appended since the table was empty wait for their keys while the index holds none:
  // that index is already the empty table's, so nothing is built only to be dropped (its mark,
  // set when the keys began to wait, stands until the rows are gone).
  const bool keepIndex = m.deferKeys && !m.pendingIndex && m.cdx && holdsNoKey(*m.cdx);
  if (keepIndex) {
    m.commit();
    m.flushRewrites();
    m.flushAppends();
  } else {
    m.flushAll();
  }
  // The count goes first: stopped at any point, the table is the old one or the empty one,
  // with its index rebuilt at the next open.
  if (m.cdx) m.markIndex();
  const long had = m.count;
  m.count = 0;
  try {
    m.writeHeader();
  } catch (...) {
    m.count = had;  // nothing changed
    throw;
  }
  m.forgetBlock();
  m.setEof();
  m.bof = true;
  // From here the old index no longer fits the rows: built anew before any other use of it,
  // even when a step below fails.
  if (!keepIndex) m.dropIndex();
  m.dbf.truncate(m.headerLen);
  char eofMark = 0x1A;
  m.dbf.writeAt(&eofMark, 1, m.headerLen);
  if (m.memo) m.memo->zap();
  if (keepIndex) {
    m.deferKeys = false;
    m.cursor = {};
    m.clearIndexMark();
  }
  m.finishIndex();
  m.setEof();
  m.bof = true;
}

// ---- order and seek -------------------------------------------------------------------------

void Table::setOrder(std::string_view name) {
  Impl& m = need(impl_);
  m.commit();
  if (name.empty()) {
    m.tag = -1;
    m.cursor = {};
    return;
  }
  int t = m.cdx ? m.cdx->findTag(name) : -1;
  if (t < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", lower(std::string(name)), "ordine");
  m.tag = t;
  m.cursor = {};
}

std::string Table::order() const {
  const Impl& m = need(impl_);
  return m.tag < 0 ? std::string() : m.cdx->tags()[m.tag].def.name;
}

bool Table::seek(std::string_view key, Match match, Miss miss) {
  return seek(Value::text(std::string(key)), match, miss);
}

bool Table::seek(const Value& v, Match match, Miss miss) {
  Impl& m = need(impl_);
  m.commit();
  m.finishIndex();
  return m.reading([&] {
    if (m.tag < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", "", "cautare");
    IndexFile::Tag& t = m.currentTag();
    m.checkTag(t);
    std::string k = IndexFile::keyOfValue(t, v);
    int len = static_cast<int>(std::min<size_t>(k.size(), t.keyLen));
    if (t.kind != Value::Kind::Character || match == Match::Whole) {
      k.resize(t.keyLen, t.fill());
      len = t.keyLen;
    }
    m.found = false;
    IndexFile::Cursor c;
    // Equal keys are walked in record order, backwards in a descending tag.
    bool ok = m.cdx->lowerBound(t, k.data(), len, t.descending ? IndexFile::kNone : 0, c);
    for (; ok; ok = m.cdx->next(t, c)) {
      m.moveTo(m.cdx->entryRec(t, c));
      m.cursor = c;
      if (m.visible()) break;
    }
    if (!ok) {
      m.setEof();
      return false;
    }
    m.found = std::memcmp(m.cdx->entryKey(t, c), k.data(), len) == 0;
    if (!m.found && miss == Miss::ToEof) m.setEof();
    return m.found;
  });
}

bool Table::found() const { return need(impl_).found; }

std::string Table::key() const {
  Impl& m = need(impl_);
  if (m.tag < 0 || m.eof) return {};
  IndexFile::Tag& t = m.currentTag();
  m.checkTag(t);
  std::string k;
  IndexFile::makeKey(t, m.cur, k, m.recno);
  return k;
}

bool Table::keyStartsWith(std::string_view prefix) const {
  const Impl& m = need(impl_);
  if (m.eof || m.tag < 0) return false;
  std::string k = key();
  return k.size() >= prefix.size() && k.compare(0, prefix.size(), prefix) == 0;
}

// ---- tags -----------------------------------------------------------------------------------

void Table::indexOn(const TagSpec& def) {
  Impl& m = need(impl_);
  m.requireTagWork("index");
  Impl::Section w(m, true);
  if (def.name.empty() || def.name.size() > 10)
    fail(err::kTagName, "Nume de cheie gresit", def.name, "index");
  std::vector<TagSpec> specs = tags();
  TagSpec s = def;
  s.name = upperAscii(s.name);
  int at = -1;
  for (size_t i = 0; i < specs.size(); ++i)
    if (equalNoCase(specs[i].name, s.name)) at = static_cast<int>(i);
  if (at >= 0) {
    specs[at] = s;
  } else {
    specs.push_back(s);
    at = static_cast<int>(specs.size()) - 1;
  }
  m.rebuild(specs, at, true);
  if (m.share.multi) m.publish();
}

void Table::dropTag(std::string_view name) {
  Impl& m = need(impl_);
  m.requireTagWork("index");
  Impl::Section w(m, true);
  int t = m.cdx ? m.cdx->findTag(name) : -1;
  if (t < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", lower(std::string(name)), "index");
  std::string current = order();
  std::vector<TagSpec> specs = tags();
  specs.erase(specs.begin() + t);
  int after = -1;
  for (size_t i = 0; i < specs.size(); ++i)
    if (equalNoCase(specs[i].name, current)) after = static_cast<int>(i);
  m.rebuild(specs, after, true);
  if (m.share.multi) m.publish();
}

std::vector<TagSpec> Table::tags() const {
  const Impl& m = need(impl_);
  std::vector<TagSpec> out;
  if (m.cdx)
    for (auto& t : m.cdx->tags()) out.push_back(t.def);
  return out;
}

bool Table::hasTag(std::string_view name) const {
  const Impl& m = need(impl_);
  return m.cdx && m.cdx->findTag(name) >= 0;
}

void Table::reindex() {
  Impl& m = need(impl_);
  m.requireTagWork("reindex");
  Impl::Section w(m, true);
  m.rebuild(tags(), m.tag);
  if (m.share.multi) m.publish();
}

// ---- filters --------------------------------------------------------------------------------

void Table::setFilter(std::function<bool(const Table&)> pred) {
  Impl& m = need(impl_);
  m.commit();
  m.filter = std::move(pred);
}

void Table::setFilter(std::string_view expression) {
  Expr e = compile(expression);
  if (e.empty()) return clearFilter();
  if (e.kind() != Value::Kind::Logical)
    fail(err::kExprType, "Tipuri nepotrivite in expresie", std::string(expression), "filtru");
  setFilter([e](const Table& t) { return e.test(&t); });
}

void Table::clearFilter() { need(impl_).filter = nullptr; }

long Table::count() const {
  Impl& m = need(impl_);
  m.commit();
  if (m.tag >= 0) m.finishIndex();
  return m.reading([&] {
    if (!m.filter && !m.hideDeleted && (m.tag < 0 || m.currentTag().cond.empty())) return m.count;
    long saved = m.recno;
    bool savedEof = m.eof, savedBof = m.bof;
    long n = 0;
    if (m.tag < 0) {
      for (long r = 1; r <= m.count; ++r) {
        m.moveTo(r);
        if (m.visible()) ++n;
      }
    } else {
      IndexFile::Tag& t = m.currentTag();
      IndexFile::Cursor c;
      for (bool ok = m.cdx->first(t, c); ok; ok = m.cdx->next(t, c)) {
        m.moveTo(m.cdx->entryRec(t, c));
        if (m.visible()) ++n;
      }
    }
    if (savedEof || saved < 1 || saved > m.count) {
      m.setEof();
    } else {
      m.moveTo(saved);
    }
    m.eof = savedEof;
    m.bof = savedBof;
    m.cursor = {};
    return n;
  });
}

namespace {

// Adds the numeric text of a field of `decimals` to `acc` (as a mantissa at `decimals`) when it
// has exactly those decimals; false when it must take the slow road.
inline bool addField(const char* p, int width, int decimals, __int128& acc) {
  long long m;
  if (!fastDecimal(p, width, decimals, m)) {
    // Blank fields and the careful road.
    const char* e = p + width;
    while (p < e && *p == ' ') ++p;
    return p == e;
  }
  acc += m;
  return true;
}

// The fields the quick reading does not take, out of the scan's loop: blank text adds nothing,
// the rest takes the careful road (which refuses what is not a number).
[[gnu::noinline]] void addOther(const Field& fd, const char* p, bool text, __int128& acc, Decimal& out) {
  if (text && addField(p, fd.width, fd.decimals, acc)) return;
  out += decodeNumber(fd.type, std::string_view(p, fd.width), fd.decimals);
}

}  // namespace

std::vector<Decimal> Table::sum(std::span<const int> fieldList) const {
  Impl& m = need(impl_);
  m.commit();
  for (int f : fieldList) {
    const Field& fd = fieldAt(m, f);
    if (!numericType(fd.type)) wrongType(fd);
  }
  std::vector<Decimal> out(fieldList.size());
  if (m.tag >= 0) m.finishIndex();
  m.flushRewrites();  // the file is read as it stands
  return m.reading([&] {
    bool plain = !m.filter && (m.tag < 0 || m.currentTag().cond.empty());
    if (!plain) {
      // Row by row through the order, as count() walks it.
      long saved = m.recno;
      bool savedEof = m.eof, savedBof = m.bof;
      auto add = [&] {
        if (!m.visible()) return;
        for (size_t k = 0; k < fieldList.size(); ++k) out[k] += num(fieldList[k]);
      };
      if (m.tag < 0) {
        for (long r = 1; r <= m.count; ++r) {
          m.moveTo(r);
          add();
        }
      } else {
        IndexFile::Tag& t = m.currentTag();
        IndexFile::Cursor c;
        for (bool ok = m.cdx->first(t, c); ok; ok = m.cdx->next(t, c)) {
          m.moveTo(m.cdx->entryRec(t, c));
          add();
        }
      }
      if (savedEof || saved < 1 || saved > m.count) m.setEof();
      else m.moveTo(saved);
      m.eof = savedEof;
      m.bof = savedBof;
      m.cursor = {};
      return out;
    }
    // Every row counts but hidden deleted ones: one pass over the file, exact sums of mantissas.
    struct Column {
      NumericShape shape;
      int off, width, dec;
      bool text;
      __int128 acc;
      DigitSums digits;  // the fields of the usual shape, summed place by place
    };
    std::vector<Column> cols;
    for (int f : fieldList) {
      const Field& fd = m.fields[f];
      cols.push_back({NumericShape(fd.width, fd.decimals), m.offsets[f], fd.width, fd.decimals,
                      fd.type == FieldType::Numeric || fd.type == FieldType::Float, 0, DigitSums()});
    }
    const size_t nc = cols.size();
    // The longest run of fields side by side in the row, all of the usual shape, is read as one
    // stretch of bytes; the other fields, and the rows the stretch refuses, field by field.
    size_t spanFirst = 0, spanCount = 0;
    std::optional<SpanSums> span;
    if (SpanSums::available()) {
      for (size_t k = 0; k < nc;) {
        size_t e = k, len = 0;
        while (e < nc && cols[e].text && (e == k || cols[e].off == cols[e - 1].off + cols[e - 1].width) &&
               SpanSums::takes(cols[e].shape) && len + cols[e].width <= SpanSums::kMaxBytes) {
          len += cols[e].width;
          ++e;
        }
        if (e - k > spanCount) spanFirst = k, spanCount = e - k;
        k = e > k ? e : k + 1;
      }
      std::vector<NumericShape> shapes;
      for (size_t k = spanFirst; k < spanFirst + spanCount; ++k) shapes.push_back(cols[k].shape);
      if (SpanSums::fits(shapes)) span.emplace(shapes);
      else spanCount = 0;
    }
    std::vector<size_t> every, rest;
    for (size_t k = 0; k < nc; ++k) {
      every.push_back(k);
      if (k < spanFirst || k >= spanFirst + spanCount) rest.push_back(k);
    }
    long per = std::max<long>(1, static_cast<long>(kBlockBytes / m.recLen));
    std::vector<char> buf;
    std::vector<long> left;  // rows of a block the stretch refused
    long disk = m.onDisk();
    const bool hide = m.hideDeleted;
    Column* cs = cols.data();
    long at = 1;  // the row of the block's first record, or the row read alone
    auto rowSums = [&](const char* rp, const std::vector<size_t>& ks) {
      if (hide && rp[0] == '*') return;
      for (size_t k : ks) {
        Column& c = cs[k];
        const char* p = rp + c.off;
        long long v;
        if (__builtin_expect(c.text, 1) && __builtin_expect(c.digits.add(c.shape, p), 1)) continue;
        if (c.text && fastDecimal(c.shape, p, v))
          c.acc += v;
        else
          try {
            addOther(m.fields[fieldList[k]], p, c.text, c.acc, out[k]);
          } catch (const Error& e) {
            const bool inBlock = rp >= buf.data() && rp < buf.data() + buf.size();
            const long row = inBlock ? at + static_cast<long>((rp - buf.data()) / m.recLen) : at;
            badAmount(e, m.fields[fieldList[k]], row, p);
          }
      }
    };
    for (long r = 1; r <= disk; r += per) {
      at = r;
      long n = std::min(per, disk - r + 1);
      const size_t bytes = static_cast<size_t>(n) * m.recLen;
      buf.resize(bytes + 32);  // the stretch's reading looks one byte past a row's end
      m.dbf.readExact(buf.data(), bytes, m.headerLen + static_cast<uint64_t>(r - 1) * m.recLen,
                      err::kTableDamaged);
      if (!span) {
        for (long i = 0; i < n; ++i) rowSums(buf.data() + static_cast<size_t>(i) * m.recLen, every);
        continue;
      }
      left.clear();
      span->addRows(buf.data(), m.recLen, cols[spanFirst].off, n, hide, left);
      // Row by row as before for what the stretch did not take, so that a refusal names the
      // same field.
      size_t l = 0;
      for (long i = 0; i < n; ++i) {
        const bool refused = l < left.size() && left[l] == i;
        l += refused;
        if (refused || !rest.empty()) rowSums(buf.data() + static_cast<size_t>(i) * m.recLen, refused ? every : rest);
      }
    }
    for (long r = disk + 1; r <= m.count; ++r) {  // rows not yet written
      at = r;
      rowSums(m.fetch(r), every);
    }
    if (!m.eof && m.recno >= 1 && m.recno <= m.count) m.cur = m.fetch(m.recno);
    for (size_t k = spanFirst; k < spanFirst + spanCount; ++k) cols[k].acc += span->total(static_cast<int>(k - spanFirst));
    for (size_t k = 0; k < nc; ++k)
      if (cols[k].text) out[k] += Decimal::fromScaled(cols[k].acc + cols[k].digits.total(cols[k].shape), cols[k].dec);
    return out;
  });
}

// ---- expressions ----------------------------------------------------------------------------

Expr Table::compile(std::string_view text, std::span<const std::string> vars) const {
  return Expr::compile(text, need(impl_).fields, vars);
}

const char* Table::record() const { return need(impl_).cur; }
int Table::recordLength() const { return need(impl_).recLen; }

// ---- locks --------------------------------------------------------------------------------

bool Table::lockRow(Retry retry, bool releaseOthers) {
  Impl& m = need(impl_);
  if (m.eof) return false;
  return lockRow(m.recno, retry, releaseOthers);
}

bool Table::lockRow(long r, Retry retry, bool releaseOthers) {
  Impl& m = need(impl_);
  m.commit();
  if (releaseOthers)
    for (long other : std::vector<long>(m.share.rows.begin(), m.share.rows.end()))
      if (other != r) unlockRow(other);
  if (!m.share.multi || m.share.rows.count(r)) {
    m.share.rows.insert(r);
    return true;
  }
  int fd = m.dbf.fd();
  if (!m.share.tableRead && !m.share.table) {
    if (!lock::take(fd, lock::Kind::Read, lock::kTableByte, 1, retry)) return false;
    m.share.tableRead = true;
  }
  if (!lock::take(fd, lock::Kind::Write, lock::kRowBase + r, 1, retry)) {
    if (m.share.rows.empty() && !m.share.table) {
      lock::release(fd, lock::kTableByte);
      m.share.tableRead = false;
    }
    return false;
  }
  m.share.rows.insert(r);
  // The row as it stands now, when it is the current one.
  if (r == m.recno && !m.eof) {
    Impl::Section s(m, false);
    if (r <= m.count) m.cur = m.fetch(r);
  }
  return true;
}

bool Table::lockTable(Retry retry) {
  Impl& m = need(impl_);
  m.commit();
  if (m.share.table) return true;
  if (!m.share.multi) {
    m.share.table = true;
    return true;
  }
  const int fd = m.dbf.fd();
  if (lock::take(fd, lock::Kind::Write, lock::kTableByte, 1, false)) {
    m.share.table = true;
    return true;
  }
  // Waiting without end while this open's own row locks keep the table byte shared would wait
  // for ever beside another open doing the same: its rows are given up for the wait and taken
  // back with the table (no other open can lock a row while the table is held).
  const bool waitsForEver = retry.tries == 0;
  if (waitsForEver && m.share.tableRead) {
    for (long r : m.share.rows) lock::release(fd, lock::kRowBase + r);
    lock::release(fd, lock::kTableByte);
    m.share.tableRead = false;
  }
  Retry rest = retry;
  if (rest.tries > 0) --rest.tries;
  if (rest.tries == 0 && retry.tries > 0) return false;
  std::this_thread::sleep_for(retry.pause);
  if (!lock::take(fd, lock::Kind::Write, lock::kTableByte, 1, rest)) return false;
  m.share.table = true;
  if (waitsForEver)
    for (long r : m.share.rows) lock::take(fd, lock::Kind::Write, lock::kRowBase + r, 1, false);
  return true;
}

void Table::unlock() {
  Impl& m = need(impl_);
  bool tableGone = false;  // with the held section's write byte
  auto letGo = [&] {
    if (m.share.multi) {
      int fd = m.dbf.fd();
      for (long r : m.share.rows) lock::release(fd, lock::kRowBase + r);
      if ((m.share.table || m.share.tableRead) && !tableGone) lock::release(fd, lock::kTableByte);
    }
    m.share.rows.clear();
    m.share.table = m.share.tableRead = false;
  };
  // The rows written under the table lock are published before the lock goes (the rows' locks
  // before the table's).
  try {
    m.commit();
    tableGone = m.endHeld(m.share.table && m.share.rows.empty());
  } catch (...) {
    if (m.share.held) m.dropHeld();
    letGo();
    throw;
  }
  letGo();
}

void Table::unlockRow(long r) {
  Impl& m = need(impl_);
  if (r == m.recno) m.commit();
  if (!m.share.rows.erase(r)) return;
  if (!m.share.multi) return;
  int fd = m.dbf.fd();
  lock::release(fd, lock::kRowBase + r);
  if (m.share.rows.empty() && m.share.tableRead && !m.share.table) {
    lock::release(fd, lock::kTableByte);
    m.share.tableRead = false;
  }
}

bool Table::rowLocked(long r) const {
  const Impl& m = need(impl_);
  return m.share.table || m.share.rows.count(r) > 0;
}

bool Table::tableLocked() const { return need(impl_).share.table; }

bool Table::appendLocked(Retry retry) {
  Impl& m = need(impl_);
  m.requireWritable();
  m.commit();
  if (!m.share.multi) {
    appendBlank();
    m.share.rows.insert(m.recno);
    return true;
  }
  // The table byte held shared keeps every whole-table lock out until the row is written; the
  // row itself reaches the file with its values at the commit, locked as it takes its number.
  const int fd = m.dbf.fd();
  const bool took = !m.share.tableRead && !m.share.table;
  if (took) {
    if (!lock::take(fd, lock::Kind::Read, lock::kTableByte, 1, retry)) return false;
    m.share.tableRead = true;
  }
  try {
    appendBlank();
  } catch (...) {
    if (took && m.share.rows.empty()) {
      lock::release(fd, lock::kTableByte);
      m.share.tableRead = false;
    }
    throw;
  }
  m.lockNew = true;
  return true;
}

}  // namespace kempa::table
