/*
 * Compiles the text of an xBase-style expression into a tree of nodes and evaluates that tree over
 * a table row, a bare record image or a list of variables. The parser goes down by precedence with
 * one token of lookahead, settles kinds and widths as it builds, and turns field names into byte
 * offsets, so evaluation looks up no names. Each evaluation packs its inputs into a context handed
 * down the tree; the nodes keep no state between calls. A blank expression compiles to no tree at
 * all, and each entry point has its own answer for that.
 */
#include "platform/table/expr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

using Kind = Value::Kind;

// What an evaluation reads: the record image, the table for memo texts, the variables.
struct Ctx {
  // May be null only when the expression reads no stored field bytes: field nodes add their offset
  // to it without a check. DELETED() does check and answers false.
  const char* rec = nullptr;
  // Null when a bare record image is evaluated; memo fields then yield no text and RECNO() takes
  // the number given below.
  const Table* table = nullptr;
  // Matched by position with the variable names given to compile, so the caller must keep the same
  // order.
  std::span<const Value> vars;
  long recno = 0;  // of a record image evaluated without its table
};

// The base of the tree. A node overrides the readers that suit its kind and leaves the others at
// their neutral answers, so asking for the wrong one gives an empty result and no error; the
// parser's kind checks are what prevent that. text() appends to `out` and must not clear it,
// because a joined text is built by several nodes writing in turn.
struct Expr::Node {
  // Text functions rely on this default and set only their width; nodes of another kind must set
  // it explicitly.
  Kind kind = Kind::Character;
  int width = 0;  // Character: the longest text it yields
  virtual ~Node() = default;
  virtual void text(const Ctx&, std::string& out) const { (void)out; }
  virtual Decimal num(const Ctx&) const { return {}; }
  virtual bool logic(const Ctx&) const { return false; }
  // Date: "YYYYMMDD" or 8 blanks.
  virtual std::string date(const Ctx&) const { return std::string(8, ' '); }
  // True only for literals. A computed constant such as 2+1 or -1 does not count, so it goes the
  // way of values known only at evaluation.
  virtual bool isConst() const { return false; }
  // Its text as runs of the record's bytes (offset, length), when it is one.
  virtual bool runs(std::vector<std::pair<int, int>>&) const { return false; }
  // Picks the reader by `kind`, so a kind set wrongly while parsing would give an empty value here
  // instead of failing.
  virtual Value value(const Ctx& c) const {
    switch (kind) {
      case Kind::Character: {
        std::string s;
        text(c, s);
        return Value::text(std::move(s));
      }
      case Kind::Numeric: return Value::number(num(c));
      case Kind::Logical: return Value::logical(logic(c));
      case Kind::Date: return Value::date(date(c));
    }
    return {};
  }
};

namespace {

using NodeP = std::unique_ptr<Expr::Node>;
using Node = Expr::Node;

// Throws with the message followed by the offending part in quotes; since it never returns,
// callers need no result after it.
[[noreturn]] void fail(int number, const std::string& what, const std::string& part) {
  throw Error(number, what + " " + quote(part), "expresie");
}

// Upper-cases by the 1250 code page, byte for byte, so the length stays the same. Names in the
// source, field names and variable names all pass through it, which makes their matching ignore
// case.
std::string upperText(std::string s) {
  for (char& ch : s) ch = static_cast<char>(upper1250(static_cast<unsigned char>(ch)));
  return s;
}

// ---- leaves ----

struct Literal : Node {
  Value v;
  explicit Literal(Value val) : v(std::move(val)) {
    kind = v.kind();
    width = static_cast<int>(v.str().size());
  }
  void text(const Ctx&, std::string& out) const override { out += v.str(); }
  Decimal num(const Ctx&) const override { return v.num(); }
  bool logic(const Ctx&) const override { return v.truth(); }
  std::string date(const Ctx&) const override { return v.str().empty() ? std::string(8, ' ') : v.str(); }
  bool isConst() const override { return true; }
};

// Reads a field straight from the record image. The offset was fixed at compile time, so the image
// must have the layout of the fields given to compile.
struct FieldRef : Node {
  int index = 0;   // field number
  int offset = 0;  // in the record image
  FieldType type = FieldType::Character;
  int decimals = 0;
  std::string_view bytes(const Ctx& c) const { return {c.rec + offset, static_cast<size_t>(width)}; }
  // Any type but memo gives its stored bytes unchanged, padding included; a numeric field read as
  // text is therefore its raw bytes, not a formatted number.
  void text(const Ctx& c, std::string& out) const override {
    // The record itself does not carry the memo's text, so it has to be asked of the table by
    // field number.
    if (type == FieldType::Memo) {
      if (c.table) out += c.table->memo(index);
      return;
    }
    out.append(c.rec + offset, width);
  }
  // Other types are refused, memo above all: its text is not the bytes found at this offset.
  bool runs(std::vector<std::pair<int, int>>& out) const override {
    if (type != FieldType::Character) return false;
    out.emplace_back(offset, width);
    return true;
  }
  Decimal num(const Ctx& c) const override { return decodeNumber(type, bytes(c), decimals); }
  bool logic(const Ctx& c) const override { return decodeLogical(c.rec[offset]); }
  std::string date(const Ctx& c) const override { return decodeDate(type, bytes(c)); }
};

// A variable, read by position. An index past the end of the given list yields a default Value
// instead of an error, so evaluating with fewer variables than were named at compile is allowed.
struct VarRef : Node {
  int index = 0;
  const Value& get(const Ctx& c) const {
    static const Value kEmpty;
    return index < static_cast<int>(c.vars.size()) ? c.vars[index] : kEmpty;
  }
  // The kind of a variable is only known at evaluation: it is taken as it comes.
  void text(const Ctx& c, std::string& out) const override { out += get(c).str(); }
  Decimal num(const Ctx& c) const override { return get(c).num(); }
  bool logic(const Ctx& c) const override { return get(c).truth(); }
  std::string date(const Ctx& c) const override {
    const std::string& s = get(c).str();
    return s.empty() ? std::string(8, ' ') : s;
  }
  // Hands over the value as it is, passing by the switch on `kind`, which for a variable is only
  // what the surrounding expression asked for.
  Value value(const Ctx& c) const override { return get(c); }
};

// ---- operators ----

struct Concat : Node {
  // A chain such as A+B+C is kept flat, as three parts of one node, since the parser extends the
  // node it already has.
  std::vector<NodeP> parts;
  void text(const Ctx& c, std::string& out) const override {
    for (const auto& p : parts) p->text(c, out);
  }
  // One part that is not plain record bytes spoils the whole; `out` may by then hold the runs of
  // earlier parts, so its content means nothing after false.
  bool runs(std::vector<std::pair<int, int>>& out) const override {
    for (const auto& p : parts)
      if (!p->runs(out)) return false;
    return true;
  }
};

struct Arith : Node {
  char op = '+';
  NodeP a, b;
  Decimal num(const Ctx& c) const override {
    Decimal x = a->num(c), y = b->num(c);
    switch (op) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      default: return x / y;
    }
  }
};

struct Negate : Node {
  NodeP a;
  Decimal num(const Ctx& c) const override { return -a->num(c); }
};

enum class Cmp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

// Compares as if the shorter text were filled with blanks: "AB" equals "AB  " and comes before
// "ABC", because a blank is less than "C". Bytes are taken as unsigned, so letters above 127 come
// after the ASCII ones.
int compareTexts(std::string_view x, std::string_view y) {
  size_t n = std::max(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : ' ';
    unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : ' ';
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

struct Compare : Node {
  Cmp op = Cmp::Eq;
  // The kind shared by both sides, settled by the parser; it selects the reader, while the node's
  // own kind is Logical.
  Kind operandKind = Kind::Character;
  NodeP a, b;
  bool logic(const Ctx& c) const override {
    int r = 0;
    switch (operandKind) {
      case Kind::Character: {
        std::string x, y;
        a->text(c, x);
        b->text(c, y);
        // "ABC" = "AB" holds, "AB" = "ABC" does not, and "AB" = "AB  " holds through the
        // blank-filled comparison. An empty right side matches any left text. The ordering
        // operators do not use this prefix rule, so "ABC" = "AB" and "ABC" > "AB" are both true.
        if (op == Cmp::Eq || op == Cmp::Ne) {
          // xBase "=": the left text begins with the right one.
          bool eq = x.size() >= y.size() ? x.compare(0, y.size(), y) == 0 : compareTexts(x, y) == 0;
          return op == Cmp::Eq ? eq : !eq;
        }
        r = compareTexts(x, y);
        break;
      }
      case Kind::Numeric: {
        auto o = a->num(c) <=> b->num(c);
        r = o < 0 ? -1 : (o > 0 ? 1 : 0);
        break;
      }
      // Dates compare as texts: with year, month and day in that order the byte order is the
      // calendar order, and 8 blanks come before any digit, so an empty date is the earliest. Only
      // the sign of the result counts below.
      case Kind::Date: r = a->date(c).compare(b->date(c)); break;
      case Kind::Logical: r = static_cast<int>(a->logic(c)) - static_cast<int>(b->logic(c)); break;
    }
    switch (op) {
      case Cmp::Eq:
      case Cmp::ExactEq: return r == 0;
      case Cmp::Ne: return r != 0;
      case Cmp::Lt: return r < 0;
      case Cmp::Le: return r <= 0;
      case Cmp::Gt: return r > 0;
      case Cmp::Ge: return r >= 0;
    }
    return false;
  }
};

struct Logic : Node {
  bool isAnd = true;
  NodeP a, b;
  bool logic(const Ctx& c) const override {
    // The right side is evaluated only when the left one has not already decided the result.
    return isAnd ? (a->logic(c) && b->logic(c)) : (a->logic(c) || b->logic(c));
  }
};

struct Not : Node {
  NodeP a;
  bool logic(const Ctx& c) const override { return !a->logic(c); }
};

// ---- functions ----

long long constInt(const Node& n) { return n.num(Ctx{}).toLong(); }

// Cuts by a 1-based start. A start below 1 counts as 1 and does not shorten the length; a start
// past the end or a length of zero or less gives nothing.
struct Substr : Node {
  NodeP s, start, len;  // len may be null
  void text(const Ctx& c, std::string& out) const override {
    std::string v;
    s->text(c, v);
    long long st = start->num(c).toLong();
    if (st < 1) st = 1;
    if (st > static_cast<long long>(v.size())) return;
    long long n = len ? len->num(c).toLong() : static_cast<long long>(v.size());
    if (n <= 0) return;
    // append stops at the end of the text by itself, so a length that is too large is harmless: 9
    // characters from place 4 of "ABCDE" give "DE".
    out.append(v, static_cast<size_t>(st - 1), static_cast<size_t>(n));
  }
  // The same cut of a field's bytes, at constant places.
  bool runs(std::vector<std::pair<int, int>>& out) const override {
    std::vector<std::pair<int, int>> one;
    // The start and length are evaluated below without a record, which only constants allow. The
    // inner text must be a single run, since a cut through several would have to be split among
    // them.
    if (!start->isConst() || (len && !len->isConst()) || !s->runs(one) || one.size() != 1) return false;
    const long long w = one[0].second;
    long long st = start->num(Ctx{}).toLong();
    if (st < 1) st = 1;
    // True with no run added: the text is known to be empty, which is different from not being
    // record bytes.
    if (st > w) return true;
    const long long n = len ? len->num(Ctx{}).toLong() : w;
    if (n <= 0) return true;
    // For a field at offset 11, 10 wide, starting at 4 with length 20, the run is offset 14 and
    // min(20, 10 - 4 + 1) = 7 bytes.
    out.emplace_back(one[0].first + static_cast<int>(st - 1), static_cast<int>(std::min(n, w - st + 1)));
    return true;
  }
};

// The first or last k characters; a k beyond the text gives all of it, and zero or less gives
// nothing. Trailing blanks count, so the right end of a padded field may be only blanks.
struct LeftRight : Node {
  bool left = true;
  NodeP s, n;
  void text(const Ctx& c, std::string& out) const override {
    std::string v;
    s->text(c, v);
    long long k = n->num(c).toLong();
    if (k <= 0) return;
    size_t m = std::min(v.size(), static_cast<size_t>(k));
    out.append(left ? v.substr(0, m) : v.substr(v.size() - m));
  }
};

// Formats a number, 10 wide with no decimals unless told otherwise. Constant arguments out of
// range were already refused by the parser; computed ones are brought into range here, a width of
// 300 becoming 255 and a negative one 0.
struct Str : Node {
  static constexpr long long kMaxWidth = 255;
  NodeP n, w, d;  // w, d may be null
  void text(const Ctx& c, std::string& out) const override {
    int wid = w ? static_cast<int>(std::clamp<long long>(w->num(c).toLong(), 0, kMaxWidth)) : 10;
    int dec = d ? static_cast<int>(std::clamp<long long>(d->num(c).toLong(), 0, Decimal::kMaxScale)) : 0;
    out += formatStr(n->num(c), wid, dec);
  }
};

struct ValFn : Node {
  NodeP s;
  Decimal num(const Ctx& c) const override {
    std::string v;
    s->text(c, v);
    return parseVal(v);
  }
};

struct Upper : Node {
  NodeP s;
  void text(const Ctx& c, std::string& out) const override {
    // `out` may already hold the earlier parts of a joined text; only what the argument appends
    // from here on may be upper-cased.
    size_t from = out.size();
    s->text(c, out);
    for (size_t i = from; i < out.size(); ++i)
      out[i] = static_cast<char>(upper1250(static_cast<unsigned char>(out[i])));
  }
};

// Removes blanks only, not tabs or other bytes: at the end always, at the start too when `both` is
// set. A text of nothing but blanks yields nothing.
struct Trim : Node {
  bool both = false;
  NodeP s;
  void text(const Ctx& c, std::string& out) const override {
    std::string v;
    s->text(c, v);
    size_t e = v.find_last_not_of(' ');
    if (e == std::string::npos) return;
    size_t b = both ? v.find_first_not_of(' ') : 0;
    out.append(v, b, e + 1 - b);
  }
};

struct Dtos : Node {
  NodeP d;
  void text(const Ctx& c, std::string& out) const override { out += d->date(c); }
};

// DELETED(): the row's deletion mark; RECNO(): its record number.
struct Deleted : Node {
  bool logic(const Ctx& c) const override { return c.rec && c.rec[0] == '*'; }
};

// With a table the number is that of its current row; otherwise it is the one the caller passed
// along with the record image.
struct Recno : Node {
  Decimal num(const Ctx& c) const override { return Decimal(static_cast<long long>(c.table ? c.table->recno() : c.recno)); }
};

// Evaluates the condition and then only the chosen branch, through whichever reader was asked for.
// Both branches have the same kind, checked by the parser.
struct Iif : Node {
  NodeP cond, a, b;
  void text(const Ctx& c, std::string& out) const override {
    (cond->logic(c) ? a : b)->text(c, out);
  }
  Decimal num(const Ctx& c) const override { return (cond->logic(c) ? a : b)->num(c); }
  bool logic(const Ctx& c) const override { return (cond->logic(c) ? a : b)->logic(c); }
  std::string date(const Ctx& c) const override { return (cond->logic(c) ? a : b)->date(c); }
};

// ---- parser ----

enum class Tok { End, Name, Number, String, LParen, RParen, Comma, Op, Dot };

// The token owns its text, so it stays valid while the scanner moves on; `pos` is where it starts
// in the source, used to quote the rest of the source in errors.
struct Token {
  Tok type = Tok::End;
  std::string text;  // name (upper-cased), literal text, operator
  size_t pos = 0;
};

// Recursive descent, one method per precedence level, from loosest to tightest: .OR., .AND.,
// .NOT., comparison, + and -, * and /, sign, primary. Each method expects `tok_` to be the first
// token of its part and leaves it on the first token after it. The views it holds must outlive the
// parser but not the tree, whose nodes copy what they need.
class Parser {
 public:
  Parser(std::string_view src, std::span<const Field> fields, std::span<const std::string> vars)
      : src_(src), fields_(fields), vars_(vars) {
    // Byte 0 of a record is the deletion mark, so the first field starts at 1; widths of 5 and 8
    // give the offsets 1 and 6.
    int off = 1;
    for (const auto& f : fields_) {
      offsets_.push_back(off);
      off += f.width;
    }
    next();
  }

  // A complete expression must use up the source; without this check the tail of something like "A
  // B" would be silently ignored.
  NodeP parseAll() {
    NodeP n = parseOr();
    if (tok_.type != Tok::End) fail(err::kExprSyntax, "Expresie gresita", std::string(src_.substr(tok_.pos)));
    return n;
  }

  // Complete only after parseAll, as the list is filled while names are resolved.
  std::vector<int> reads() const { return reads_; }

 private:
  // Keeps each field once, in the order of first mention. Fields in a branch of IIF count even if
  // evaluation never reaches them.
  void noteRead(int f) {
    if (std::find(reads_.begin(), reads_.end(), f) == reads_.end()) reads_.push_back(f);
  }

  std::vector<int> reads_;  // fields read, -1 for the deletion mark
  std::string_view src_;
  std::span<const Field> fields_;
  std::span<const std::string> vars_;
  std::vector<int> offsets_;
  size_t p_ = 0;
  Token tok_;

  // Quotes the source from the current token on, or all of it when the error is at the very end
  // and nothing is left to show.
  [[noreturn]] void syntax() {
    fail(err::kExprSyntax, "Expresie gresita",
         tok_.pos < src_.size() ? std::string(src_.substr(tok_.pos)) : std::string(src_));
  }

  // Reads the next token into `tok_`, which becomes End once the source is used up. The position
  // is stored before anything can fail, so an error raised here quotes the character that could
  // not be read.
  void next() {
    while (p_ < src_.size() && (src_[p_] == ' ' || src_[p_] == '\t')) ++p_;
    tok_ = Token{};
    tok_.pos = p_;
    if (p_ >= src_.size()) return;
    char ch = src_[p_];
    auto isName = [](char x) {
      return (x >= 'A' && x <= 'Z') || (x >= 'a' && x <= 'z') || x == '_' || (x >= '0' && x <= '9');
    };
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_') {
      size_t b = p_;
      while (p_ < src_.size() && isName(src_[p_])) ++p_;
      tok_.type = Tok::Name;
      tok_.text = upperText(std::string(src_.substr(b, p_ - b)));
      return;
    }
    // Takes the whole run of digits and dots; whether it is a proper number is left to
    // Decimal::parse. A leading dot counts only when a digit follows, which keeps ".5" apart from
    // ".AND." and from alias.field.
    if ((ch >= '0' && ch <= '9') || (ch == '.' && p_ + 1 < src_.size() && src_[p_ + 1] >= '0' && src_[p_ + 1] <= '9')) {
      size_t b = p_;
      while (p_ < src_.size() && ((src_[p_] >= '0' && src_[p_] <= '9') || src_[p_] == '.')) ++p_;
      tok_.type = Tok::Number;
      tok_.text = std::string(src_.substr(b, p_ - b));
      return;
    }
    // The text runs to the first closing mark, with no way to escape it; a text holding one kind
    // of quote has to be written between another kind or in brackets.
    if (ch == '"' || ch == '\'' || ch == '[') {
      char close = ch == '[' ? ']' : ch;
      size_t e = src_.find(close, p_ + 1);
      if (e == std::string_view::npos) fail(err::kExprSyntax, "Expresie gresita", std::string(src_.substr(p_)));
      tok_.type = Tok::String;
      tok_.text = std::string(src_.substr(p_ + 1, e - p_ - 1));
      p_ = e + 1;
      return;
    }
    if (ch == '.') {
      // .AND. .OR. .NOT. .T. .F. .Y. .N.
      size_t e = src_.find('.', p_ + 1);
      // The dotted words are tried before the alias dot, because both start with a dot followed by
      // a letter.
      if (e != std::string_view::npos) {
        std::string w = upperText(std::string(src_.substr(p_ + 1, e - p_ - 1)));
        if (w == "AND" || w == "OR" || w == "NOT" || w == "T" || w == "F" || w == "Y" || w == "N") {
          tok_.type = Tok::Op;
          tok_.text = "." + w + ".";
          p_ = e + 1;
          return;
        }
      }
      // alias.field: the alias is this row's table
      if (p_ + 1 < src_.size() && isName(src_[p_ + 1]) && !(src_[p_ + 1] >= '0' && src_[p_ + 1] <= '9')) {
        tok_.type = Tok::Dot;
        ++p_;
        return;
      }
      syntax();
    }
    if (ch == '(') { tok_.type = Tok::LParen; ++p_; return; }
    if (ch == ')') { tok_.type = Tok::RParen; ++p_; return; }
    if (ch == ',') { tok_.type = Tok::Comma; ++p_; return; }
    // Tried before the single characters, otherwise "<=" would be read as "<" and then "=".
    static const char* two[] = {"==", "<>", "!=", "<=", ">=", "->"};
    for (const char* t : two) {
      if (src_.substr(p_, 2) == t) {
        tok_.type = Tok::Op;
        tok_.text = t;
        p_ += 2;
        return;
      }
    }
    if (std::strchr("+-*/=<>#!$", ch)) {
      tok_.type = Tok::Op;
      tok_.text = std::string(1, ch);
      ++p_;
      return;
    }
    syntax();
  }

  bool isOp(const char* t) const { return tok_.type == Tok::Op && tok_.text == t; }

  // A variable takes the kind its place asks for.
  static void need(const NodeP& n, Kind k, const std::string& where) {
    if (dynamic_cast<VarRef*>(n.get())) n->kind = k;
    if (n->kind != k) fail(err::kExprType, "Tipuri nepotrivite in expresie", where);
  }

  // Folds from the left, so A .OR. B .OR. C becomes (A .OR. B) .OR. C; the other loops over
  // operators do the same.
  NodeP parseOr() {
    NodeP a = parseAnd();
    while (isOp(".OR.")) {
      next();
      NodeP b = parseAnd();
      need(a, Kind::Logical, ".OR.");
      need(b, Kind::Logical, ".OR.");
      auto n = std::make_unique<Logic>();
      n->kind = Kind::Logical;
      n->isAnd = false;
      n->a = std::move(a);
      n->b = std::move(b);
      a = std::move(n);
    }
    return a;
  }

  NodeP parseAnd() {
    NodeP a = parseNot();
    while (isOp(".AND.")) {
      next();
      NodeP b = parseNot();
      need(a, Kind::Logical, ".AND.");
      need(b, Kind::Logical, ".AND.");
      auto n = std::make_unique<Logic>();
      n->kind = Kind::Logical;
      n->a = std::move(a);
      n->b = std::move(b);
      a = std::move(n);
    }
    return a;
  }

  // Binds looser than comparison: .NOT. A = B negates the whole comparison. It calls itself so
  // that repeated negations are accepted.
  NodeP parseNot() {
    if (isOp(".NOT.") || isOp("!")) {
      next();
      NodeP a = parseNot();
      need(a, Kind::Logical, ".NOT.");
      auto n = std::make_unique<Not>();
      n->kind = Kind::Logical;
      n->a = std::move(a);
      return n;
    }
    return parseCompare();
  }

  // Takes at most one comparison: in A = B = C the second sign is left over and ends as a syntax
  // error unless parentheses are used.
  NodeP parseCompare() {
    NodeP a = parseAdd();
    struct { const char* t; Cmp c; } ops[] = {{"==", Cmp::ExactEq}, {"=", Cmp::Eq}, {"<>", Cmp::Ne},
                                              {"#", Cmp::Ne}, {"!=", Cmp::Ne}, {"<=", Cmp::Le},
                                              {"<", Cmp::Lt}, {">=", Cmp::Ge}, {">", Cmp::Gt}};
    for (const auto& o : ops) {
      if (isOp(o.t)) {
        std::string opText = tok_.text;
        next();
        NodeP b = parseAdd();
        // A variable has no kind of its own while parsing, so it takes that of the other side;
        // this must come before the two kinds are compared.
        if (dynamic_cast<VarRef*>(a.get())) a->kind = b->kind;
        if (dynamic_cast<VarRef*>(b.get())) b->kind = a->kind;
        if (a->kind != b->kind) fail(err::kExprType, "Tipuri nepotrivite in expresie", opText);
        auto n = std::make_unique<Compare>();
        n->kind = Kind::Logical;
        n->op = o.c;
        n->operandKind = a->kind;
        // Logical values can only be equal or different; ordering them is refused.
        if (n->operandKind == Kind::Logical && o.c != Cmp::Eq && o.c != Cmp::ExactEq && o.c != Cmp::Ne)
          fail(err::kExprType, "Tipuri nepotrivite in expresie", opText);
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
      }
    }
    return a;
  }

  NodeP parseAdd() {
    NodeP a = parseMul();
    while (isOp("+") || isOp("-")) {
      char op = tok_.text[0];
      next();
      NodeP b = parseMul();
      bool va = dynamic_cast<VarRef*>(a.get()) != nullptr, vb = dynamic_cast<VarRef*>(b.get()) != nullptr;
      // A lone variable follows the other operand, which decides whether "+" joins texts or adds
      // numbers.
      if (va && !vb) a->kind = b->kind;
      if (vb && !va) b->kind = a->kind;
      if (a->kind == Kind::Character && b->kind == Kind::Character && op == '+') {
        // Extends the joined text already on the left instead of nesting a new one. The width is
        // the sum of the parts: fields of 5 and 8 give 13.
        auto* c = dynamic_cast<Concat*>(a.get());
        if (!c) {
          auto n = std::make_unique<Concat>();
          n->kind = Kind::Character;
          n->width = a->width;
          n->parts.push_back(std::move(a));
          a = std::move(n);
          c = static_cast<Concat*>(a.get());
        }
        c->width += b->width;
        c->parts.push_back(std::move(b));
        continue;
      }
      need(a, Kind::Numeric, std::string(1, op));
      need(b, Kind::Numeric, std::string(1, op));
      a = arith(op, std::move(a), std::move(b));
    }
    return a;
  }

  static NodeP arith(char op, NodeP a, NodeP b) {
    auto n = std::make_unique<Arith>();
    n->kind = Kind::Numeric;
    n->op = op;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
  }

  NodeP parseMul() {
    NodeP a = parseUnary();
    while (isOp("*") || isOp("/")) {
      char op = tok_.text[0];
      next();
      NodeP b = parseUnary();
      need(a, Kind::Numeric, std::string(1, op));
      need(b, Kind::Numeric, std::string(1, op));
      a = arith(op, std::move(a), std::move(b));
    }
    return a;
  }

  // The sign binds tighter than * and /, so -A*B is (-A)*B. A plus only checks that its operand is
  // numeric and adds no node.
  NodeP parseUnary() {
    if (isOp("-") || isOp("+")) {
      bool neg = tok_.text == "-";
      next();
      NodeP a = parseUnary();
      need(a, Kind::Numeric, neg ? "-" : "+");
      if (!neg) return a;
      auto n = std::make_unique<Negate>();
      n->kind = Kind::Numeric;
      n->a = std::move(a);
      return n;
    }
    return parsePrimary();
  }

  // Entered with "(" as the current token and left just past ")". An empty list is allowed here
  // and each function checks its own count; a comma with nothing after it fails in the primary.
  std::vector<NodeP> parseArgs(const std::string& fn) {
    std::vector<NodeP> args;
    next();  // past "("
    if (tok_.type == Tok::RParen) {
      next();
      return args;
    }
    for (;;) {
      args.push_back(parseOr());
      if (tok_.type == Tok::Comma) {
        next();
        continue;
      }
      if (tok_.type != Tok::RParen) fail(err::kExprSyntax, "Expresie gresita", fn + "(");
      next();
      return args;
    }
  }

  // A function name as written, possibly shortened to four letters as the xBase family allows.
  static std::string functionName(const std::string& w) {
    static const char* names[] = {"SUBSTR", "LEFT", "RIGHT", "STR", "VAL", "UPPER",
                                  "ALLTRIM", "TRIM", "DTOS", "IIF", "DELETED", "RECNO"};
    // Exact names go first and at any length, since STR and VAL are shorter than the four letters
    // a shortened name needs. "SUBS" gives SUBSTR, "SUB" gives nothing, and an empty result means
    // the function is not allowed.
    for (const char* n : names)
      if (w == n) return n;
    if (w.size() >= 4)
      for (const char* n : names)
        if (std::string_view(n).substr(0, w.size()) == w) return n;
    return {};
  }

  NodeP parsePrimary() {
    switch (tok_.type) {
      case Tok::Number: {
        Decimal d;
        try {
          d = Decimal::parse(tok_.text);
        } catch (const Error&) {
          syntax();
        }
        next();
        return std::make_unique<Literal>(Value::number(d));
      }
      case Tok::String: {
        auto n = std::make_unique<Literal>(Value::text(tok_.text));
        next();
        return n;
      }
      case Tok::LParen: {
        next();
        NodeP n = parseOr();
        if (tok_.type != Tok::RParen) syntax();
        next();
        return n;
      }
      case Tok::Op:
        if (tok_.text == ".T." || tok_.text == ".F." || tok_.text == ".Y." || tok_.text == ".N.") {
          bool t = tok_.text == ".T." || tok_.text == ".Y.";
          next();
          return std::make_unique<Literal>(Value::logical(t));
        }
        syntax();
      case Tok::Name: break;
      default: syntax();
    }
    std::string name = tok_.text;
    size_t namePos = tok_.pos;
    next();
    if (isOp("->") || tok_.type == Tok::Dot) {  // alias->field, alias.field: this row's table
      next();
      if (tok_.type != Tok::Name) syntax();
      name = tok_.text;
      next();
    }
    // Only the parenthesis makes a name a function, so a field named like one can still be read.
    // Fields are searched before variables, and a field hides a variable of the same name.
    if (tok_.type == Tok::LParen) return function(name, namePos);
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (upperText(fields_[i].name) == name) return fieldRef(static_cast<int>(i));
    }
    for (size_t i = 0; i < vars_.size(); ++i) {
      if (upperText(vars_[i]) == name) {
        auto n = std::make_unique<VarRef>();
        n->index = static_cast<int>(i);
        return n;
      }
    }
    fail(err::kExprName, "Nume necunoscut in expresie", std::string(src_.substr(namePos, name.size())));
  }

  // Resolves a field to its place and type and notes it as read, which happens here and for the
  // deletion mark only.
  NodeP fieldRef(int i) {
    const Field& f = fields_[i];
    noteRead(i);
    auto n = std::make_unique<FieldRef>();
    n->index = i;
    n->offset = offsets_[i];
    n->type = f.type;
    n->width = f.width;
    n->decimals = f.decimals;
    switch (f.type) {
      case FieldType::Character: n->kind = Kind::Character; break;
      case FieldType::Memo: n->kind = Kind::Character; break;
      case FieldType::Logical: n->kind = Kind::Logical; break;
      case FieldType::Date:
      case FieldType::DateTime: n->kind = Kind::Date; break;
      // Every type not named above is treated as a number, so a new non-numeric type needs its own
      // case.
      default: n->kind = Kind::Numeric; break;
    }
    return n;
  }

  // Parses the arguments, checks their number and kinds, then builds the node. Widths have to be
  // taken from the arguments before these are moved into the node, since a moved argument is null.
  NodeP function(const std::string& written, size_t pos) {
    std::string fn = functionName(written);
    if (fn.empty()) fail(err::kExprFunction, "Functie nepermisa in expresie", std::string(src_.substr(pos, written.size())));
    std::vector<NodeP> args = parseArgs(fn);
    auto argc = [&](size_t lo, size_t hi) {
      if (args.size() < lo || args.size() > hi) fail(err::kExprSyntax, "Expresie gresita", fn);
    };
    auto kindOf = [&](size_t i, Kind k) {
      if (dynamic_cast<VarRef*>(args[i].get())) args[i]->kind = k;
      if (args[i]->kind != k) fail(err::kExprType, "Tipuri nepotrivite in expresie", fn);
    };
    // The value of a constant argument held to 0..65535, or the fallback when the argument is
    // missing or not a literal.
    auto constWidth = [&](const NodeP& n, int fallback) {
      if (n && n->isConst()) {
        long long v = constInt(*n);
        return static_cast<int>(std::max(0LL, std::min<long long>(v, 65535)));
      }
      return fallback;
    };
    if (fn == "SUBSTR") {
      argc(2, 3);
      kindOf(0, Kind::Character);
      kindOf(1, Kind::Numeric);
      if (args.size() == 3) kindOf(2, Kind::Numeric);
      auto n = std::make_unique<Substr>();
      int w = args[0]->width;
      int start = constWidth(args[1], 1);
      // From a text 10 wide, a start at 4 leaves 10 - 4 + 1 = 7, so a length of 20 still gives a
      // width of 7; a start past the end gives 0.
      int rest = std::max(0, w - std::max(start, 1) + 1);
      n->width = args.size() == 3 ? std::min(rest, constWidth(args[2], rest)) : rest;
      // With a start not known yet the cut may begin at the first character, so only the length
      // can narrow the width: 10 wide with length 3 gives 3.
      if (!args[1]->isConst()) n->width = args.size() == 3 ? std::min(w, constWidth(args[2], w)) : w;
      n->s = std::move(args[0]);
      n->start = std::move(args[1]);
      if (args.size() == 3) n->len = std::move(args[2]);
      return n;
    }
    if (fn == "LEFT" || fn == "RIGHT") {
      argc(2, 2);
      kindOf(0, Kind::Character);
      kindOf(1, Kind::Numeric);
      auto n = std::make_unique<LeftRight>();
      n->left = fn == "LEFT";
      n->width = std::min(args[0]->width, constWidth(args[1], args[0]->width));
      n->s = std::move(args[0]);
      n->n = std::move(args[1]);
      return n;
    }
    if (fn == "STR") {
      argc(1, 3);
      for (size_t i = 0; i < args.size(); ++i) kindOf(i, Kind::Numeric);
      auto n = std::make_unique<Str>();
      // Widths and decimals beyond what a field can hold are refused (a read tag included).
      for (size_t i = 1; i < args.size(); ++i)
        if (args[i]->isConst()) {
          long long v = constInt(*args[i]);
          if (v < 0 || v > (i == 1 ? Str::kMaxWidth : Decimal::kMaxScale))
            fail(err::kExprSyntax, "Expresie gresita", fn);
        }
      n->width = args.size() >= 2 ? constWidth(args[1], 10) : 10;
      n->n = std::move(args[0]);
      if (args.size() >= 2) n->w = std::move(args[1]);
      if (args.size() == 3) n->d = std::move(args[2]);
      return n;
    }
    if (fn == "VAL") {
      argc(1, 1);
      kindOf(0, Kind::Character);
      auto n = std::make_unique<ValFn>();
      n->kind = Kind::Numeric;
      n->s = std::move(args[0]);
      return n;
    }
    if (fn == "UPPER") {
      argc(1, 1);
      kindOf(0, Kind::Character);
      auto n = std::make_unique<Upper>();
      n->width = args[0]->width;
      n->s = std::move(args[0]);
      return n;
    }
    if (fn == "ALLTRIM" || fn == "TRIM") {
      argc(1, 1);
      kindOf(0, Kind::Character);
      auto n = std::make_unique<Trim>();
      n->both = fn == "ALLTRIM";
      n->width = args[0]->width;
      n->s = std::move(args[0]);
      return n;
    }
    if (fn == "DTOS") {
      argc(1, 1);
      kindOf(0, Kind::Date);
      auto n = std::make_unique<Dtos>();
      n->width = 8;
      n->d = std::move(args[0]);
      return n;
    }
    if (fn == "DELETED" || fn == "RECNO") {
      argc(0, 0);
      NodeP n;
      if (fn == "DELETED") {
        n = std::make_unique<Deleted>();
        // -1 stands for the deletion mark in the list of reads, so a caller can tell that the
        // result depends on it although no field is named.
        noteRead(-1);
      }
      else n = std::make_unique<Recno>();
      n->kind = fn == "DELETED" ? Kind::Logical : Kind::Numeric;
      return n;
    }
    // IIF
    argc(3, 3);
    kindOf(0, Kind::Logical);
    if (args[1]->kind != args[2]->kind) fail(err::kExprType, "Tipuri nepotrivite in expresie", fn);
    auto n = std::make_unique<Iif>();
    n->kind = args[1]->kind;
    // The wider branch sets the width, since either may be taken: branches of 3 and 8 give 8.
    n->width = std::max(args[1]->width, args[2]->width);
    n->cond = std::move(args[0]);
    n->a = std::move(args[1]);
    n->b = std::move(args[2]);
    return n;
  }
};

}  // namespace

// Throws on any error in the text. The finished tree is held as const and shared, so copies of an
// expression use the same nodes.
Expr Expr::compile(std::string_view text, std::span<const Field> fields, std::span<const std::string> vars) {
  Expr e;
  e.text_ = std::string(text);
  size_t b = text.find_first_not_of(" \t");
  // A blank text is no error: it leaves the expression without a root, and then test() accepts
  // every row while the other evaluations give an empty result.
  if (b == std::string_view::npos) return e;
  Parser p(text, fields, vars);
  e.root_ = std::shared_ptr<const Node>(p.parseAll().release());
  // Must come after parseAll, which is what fills the list.
  e.reads_ = std::make_shared<const std::vector<int>>(p.reads());
  return e;
}

Value::Kind Expr::kind() const { return root_ ? root_->kind : Kind::Character; }
int Expr::width() const { return root_ ? root_->width : 0; }

// `row` may be null for an expression that reads no stored field, for instance one made of
// constants and variables.
Value Expr::eval(const Table* row, std::span<const Value> vars) const {
  if (!root_) return {};
  Ctx c{row ? row->record() : nullptr, row, vars};
  return root_->value(c);
}

bool Expr::test(const Table* row, std::span<const Value> vars) const {
  if (!root_) return true;
  // Refuses an expression of another kind, whose logic() would otherwise quietly answer false for
  // every row.
  if (root_->kind != Kind::Logical) fail(err::kExprType, "Tipuri nepotrivite in expresie", text_);
  Ctx c{row ? row->record() : nullptr, row, vars};
  return root_->logic(c);
}

void Expr::evalText(const Table* row, std::string& out, bool pad, std::span<const Value> vars) const {
  out.clear();
  if (!root_) return;
  Ctx c{row ? row->record() : nullptr, row, vars};
  root_->text(c, out);
  // Padding only lengthens: a text longer than the computed width is left whole.
  if (pad && static_cast<int>(out.size()) < root_->width) out.resize(root_->width, ' ');
}

// The field's number when the expression is nothing but that field, otherwise -1. Parentheses add
// no node, so a field inside them still counts.
int Expr::field() const {
  const auto* f = dynamic_cast<const FieldRef*>(root_.get());
  return f ? f->index : -1;
}

Value Expr::evalRecord(const char* record, std::span<const Value> vars, long recno) const {
  if (!root_) return {};
  Ctx c{record, nullptr, vars, recno};
  return root_->value(c);
}

// Describes the text as stretches of the record, for callers that can copy or compare bytes
// without evaluating. True with an empty list means the text is always empty; after false the
// content of `runs` must not be used.
bool Expr::recordRuns(std::vector<std::pair<int, int>>& runs) const {
  runs.clear();
  if (!root_ || root_->kind != Kind::Character || !root_->runs(runs)) return false;
  size_t n = 0;
  for (const auto& r : runs) {
    if (r.second <= 0) continue;
    // Stretches that touch are joined in place, so fields at offset 1, 4 wide, and at offset 5, 3
    // wide, become one run of 7 bytes from 1. Only neighbours in the list are joined, because the
    // order of the runs is the order of the text.
    if (n > 0 && runs[n - 1].first + runs[n - 1].second == r.first) runs[n - 1].second += r.second;
    else runs[n++] = r;
  }
  runs.resize(n);
  return true;
}

// No variables can be passed on this road, so any that the expression names read as default
// values, and memo fields add nothing.
void Expr::evalRecordText(const char* record, std::string& out, bool pad, long recno) const {
  out.clear();
  if (!root_) return;
  Ctx c{record, nullptr, {}, recno};
  root_->text(c, out);
  if (pad && static_cast<int>(out.size()) < root_->width) out.resize(root_->width, ' ');
}

}  // namespace kempa::table
