// The header of a table file: its bytes, reading and writing it, the index mark.
#include "platform/table/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- header ---------------------------------------------------------------------------------

namespace {

// Whether a field read from a header has a width (and decimals) its type can have.
bool possibleWidth(const Field& f) {
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float: return f.width <= 254 && f.decimals <= std::min(f.width, Decimal::kMaxScale);
    case FieldType::Logical: return f.width == 1;
    case FieldType::Date: return f.width == 8;
    case FieldType::Integer: return f.width == 4;
    case FieldType::Double:
    case FieldType::Currency:
    case FieldType::DateTime: return f.width == 8;
    case FieldType::Memo: return f.width == 4 || f.width == 10;
    default: return true;
  }
}

}  // namespace

std::vector<char> Table::Impl::headerBytes(uint8_t version, std::span<const Field> fields,
                                           uint8_t flags, uint8_t ldid, long count) {
  size_t hl = 32 + 32 * fields.size() + 1;
  std::vector<char> h(hl, 0);
  h[0] = static_cast<char>(version);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[1] = static_cast<char>(tm.tm_year);
  h[2] = static_cast<char>(tm.tm_mon + 1);
  h[3] = static_cast<char>(tm.tm_mday);
  putLe32(h.data() + 4, static_cast<uint32_t>(count));
  putLe16(h.data() + 8, static_cast<uint16_t>(hl));
  int rl = 1;
  for (const auto& f : fields) rl += f.width;
  putLe16(h.data() + 10, static_cast<uint16_t>(rl));
  h[28] = static_cast<char>(flags);
  h[29] = static_cast<char>(ldid);
  int off = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = h.data() + 32 + 32 * i;
    std::string n = upperAscii(fields[i].name);
    std::memcpy(d, n.data(), std::min<size_t>(n.size(), 10));
    d[11] = static_cast<char>(fields[i].type);
    putLe32(d + 12, static_cast<uint32_t>(off));
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
    off += fields[i].width;
  }
  h[hl - 1] = 0x0D;
  return h;
}

void Table::Impl::readHeader() {
  std::string name = fileName(path);
  unsigned char h[32];
  uint64_t size = dbf.size();
  if (dbf.readAt(h, 32, 0) != 32) fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  version = h[0];
  if (!knownVersion(version)) fail(err::kTableVariant, "Tip de fisier necunoscut", name, "deschidere");
  count = static_cast<long>(getLe32(h + 4));
  headerLen = getLe16(h + 8);
  recLen = getLe16(h + 10);
  flags = h[28];
  ldid = h[29];
  if (headerLen < 33 || headerLen > size || recLen < 1)
    fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  std::vector<unsigned char> d(headerLen - 32);
  dbf.readExact(d.data(), d.size(), 32, err::kTableDamaged);
  fields.clear();
  offsets.clear();
  shapes.clear();
  lengthBits.clear();
  nullBits.clear();
  nullFlagsAt = -1;
  int off = 1, flagBits = 0;
  size_t p = 0;
  for (; p + 32 <= d.size() && d[p] != 0x0D; p += 32) {
    const unsigned char* fd = d.data() + p;
    char type = static_cast<char>(fd[11]);
    int width = fd[16], dec = fd[17];
    // Character fields wider than 255 keep the width's high byte in the decimals byte.
    if (type == 'C' && dec != 0) {
      width |= dec << 8;
      dec = 0;
    }
    std::string fname(reinterpret_cast<const char*>(fd), strnlen(reinterpret_cast<const char*>(fd), 11));
    if (type == '0') {  // the hidden null-flags field of later variants
      nullFlagsAt = off;
      nullFlagsWidth = width;
      off += width;
      continue;
    }
    // A varying field shorter than its width says so by a bit of the null flags (its own, before
    // the one of a field that may be null), and its last byte then holds the length.
    int lengthBit = -1;
    if (type == 'V' || type == 'Q') lengthBit = flagBits++;
    int nullBit = (fd[18] & 0x02) ? flagBits++ : -1;
    Field f;
    f.name = lower(fname);
    f.width = width;
    f.decimals = dec;
    switch (type) {
      case 'C': case 'V': f.type = FieldType::Character; f.decimals = 0; break;
      case 'N': f.type = FieldType::Numeric; break;
      case 'F': f.type = FieldType::Float; break;
      case 'M': case 'G': case 'P': case 'W': f.type = FieldType::Memo; f.decimals = 0; break;
      case 'L': f.type = FieldType::Logical; break;
      case 'D': f.type = FieldType::Date; break;
      case 'I': f.type = FieldType::Integer; break;
      case 'B': f.type = visualFox(version) ? FieldType::Double : FieldType::Numeric; break;
      case 'O': f.type = FieldType::Double; break;
      case 'Y': f.type = FieldType::Currency; break;
      case 'T': case '@': f.type = FieldType::DateTime; break;
      case 'Q': f.type = FieldType::Character; f.decimals = 0; break;
      default: fail(err::kTableVariant, "Tip de fisier necunoscut", name, "deschidere");
    }
    if (width <= 0 || f.name.empty() || !possibleWidth(f))
      fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
    fields.push_back(f);
    lengthBits.push_back(lengthBit);
    nullBits.push_back(nullBit);
    offsets.push_back(off);
    shapes.emplace_back(f.width, f.decimals);
    off += width;
  }
  // The descriptors end with their mark inside the header; the records follow the header.
  bool ended = p < d.size() && d[p] == 0x0D;
  if (off != recLen || !ended) fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  // The later variants keep after the descriptors the name of the database container, if any.
  dbcBound = visualFox(version) && p + 1 < d.size() && d[p + 1] != 0;
  byName.clear();
  for (size_t i = 0; i < fields.size(); ++i) byName.emplace(fields[i].name, static_cast<int>(i));
  blank.assign(recLen, ' ');
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldType t = fields[i].type;
    bool binary = t == FieldType::Integer || t == FieldType::Double || t == FieldType::Currency ||
                  t == FieldType::DateTime || (t == FieldType::Memo && fields[i].width == 4);
    if (binary) std::memset(blank.data() + offsets[i], 0, fields[i].width);
  }
  // The records beyond the header's count that a killed writer may have left are not rows. Data
  // that ends before the count's last row is a damaged file: its rows are read, never written,
  // so that no write shortens it further.
  uint64_t room = size > headerLen ? (size - headerLen) / recLen : 0;
  cutShort = static_cast<uint64_t>(count) > room;
  if (cutShort) count = static_cast<long>(room);
  indexMarked = false;
}

int Table::Impl::valueWidth(int f, const char* rec) const {
  const int w = fields[f].width, bit = lengthBits[f];
  if (bit < 0 || nullFlagsAt < 0 || bit / 8 >= nullFlagsWidth) return w;
  if (!(static_cast<unsigned char>(rec[nullFlagsAt + bit / 8]) & (1u << (bit % 8)))) return w;
  return std::min<int>(w - 1, static_cast<unsigned char>(rec[offsets[f] + w - 1]));
}

void Table::Impl::writeHeader() {
  unsigned char h[8];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[0] = version;
  h[1] = static_cast<unsigned char>(tm.tm_year);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  putLe32(h + 4, static_cast<uint32_t>(onDisk()));
  dbf.writeAt(h, 8, 0);
  headerDirty = false;
}

void Table::Impl::markIndex(uint8_t kind) {
  if (indexMarked && (markKind != kMarkIndexOnly || kind == kMarkIndexOnly)) return;
  const char b = static_cast<char>(kind);
  dbf.writeAt(&b, 1, kIndexMarkByte);
  indexMarked = true;
  markKind = kind;
}

void Table::Impl::clearIndexMark() {
  if (!indexMarked) return;
  char zero = 0;
  dbf.writeAt(&zero, 1, kIndexMarkByte);
  indexMarked = false;
  markKind = 0;
}

}  // namespace kempa::table
