// Fields and values of DBF tables. A field is described by name, type, width and decimals as the
// file's header holds them; a value is what a field or an expression yields: text in the table's
// code page, an exact amount, a logical or a date.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/decimal.h"

namespace kempa::table {

// Field types by their letter in the DBF header. The system writes Character, Numeric and Memo;
// the others are read (and written in place) in tables made elsewhere.
enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Float = 'F',     // numeric text like N
  Memo = 'M',      // text in the memo file
  Logical = 'L',
  Date = 'D',      // "YYYYMMDD"
  Integer = 'I',   // 4-byte binary
  Double = 'B',    // 8-byte binary floating point, converted to an exact value on reading
  Currency = 'Y',  // 8-byte binary, 4 decimals
  DateTime = 'T',  // 8-byte binary, read as its date
};

struct Field {
  std::string name;  // lower-case, at most 10 characters
  FieldType type = FieldType::Character;
  int width = 1;     // bytes in the record
  int decimals = 0;  // Numeric and Float only

  static Field character(std::string name, int width) {
    return {std::move(name), FieldType::Character, width, 0};
  }
  static Field numeric(std::string name, int width, int decimals = 0) {
    return {std::move(name), FieldType::Numeric, width, decimals};
  }
  static Field memo(std::string name) { return {std::move(name), FieldType::Memo, 10, 0}; }
  static Field logical(std::string name) { return {std::move(name), FieldType::Logical, 1, 0}; }
  static Field date(std::string name) { return {std::move(name), FieldType::Date, 8, 0}; }
  bool operator==(const Field&) const = default;
};

// A value of the expression language and of a field.
class Value {
 public:
  enum class Kind : char { Character, Numeric, Logical, Date };

  Value() = default;  // the empty character value
  static Value text(std::string s) { Value v; v.s_ = std::move(s); return v; }
  static Value number(Decimal d) { Value v; v.kind_ = Kind::Numeric; v.n_ = d; return v; }
  static Value logical(bool b) { Value v; v.kind_ = Kind::Logical; v.b_ = b; return v; }
  // `yyyymmdd` is 8 digits, or blank/empty for the empty date.
  static Value date(std::string yyyymmdd) {
    Value v; v.kind_ = Kind::Date; v.s_ = std::move(yyyymmdd); return v;
  }

  Kind kind() const { return kind_; }
  // Text of a Character value, "YYYYMMDD" (or blanks) of a Date; empty for the others.
  const std::string& str() const { return s_; }
  // Amount of a Numeric value; 0 for the others.
  const Decimal& num() const { return n_; }
  // Truth of a Logical value; false for the others.
  bool truth() const { return b_; }

  bool operator==(const Value& o) const {
    return kind_ == o.kind_ && s_ == o.s_ && n_ == o.n_ && b_ == o.b_;
  }

 private:
  Kind kind_ = Kind::Character;  // which member holds the value
  std::string s_;                // Character text or Date digits
  Decimal n_;                    // Numeric amount
  bool b_ = false;               // Logical truth
};

}  // namespace kempa::table
