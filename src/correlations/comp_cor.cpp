// The compiler reads the text character by character in the order of tests of the language's
// definition; the first error stops it. `verif_nom` checks and writes each term as it ends.
#include "correlations/comp_cor.h"

#include <cctype>
#include <string_view>

#include "platform/base/text.h"
#include "platform/screen/confirm.h"

namespace kempa::correlations {

namespace {

// ---- Messages
constexpr const char* kForbidden = "caracter interzis";
constexpr const char* kMissingOperator = "lipsa operator";
constexpr const char* kBadConstant = "constanta eronata";
constexpr const char* kBadIndicator = "indicator eronat";
constexpr const char* kBadOperator = "operator eronat";
constexpr const char* kBadRangeOperator = "operator de multiplicare eronat ";
constexpr const char* kLeftParens = "paranteze eronate in m.sting";
constexpr const char* kNoLeft = "lipsa membru sting";
constexpr const char* kBadCalculation = "corelatie calcul eronata";
constexpr const char* kBadRelationSign = "operator de relatie eronat";
constexpr const char* kBadRelation = "operator relatie eronat";
constexpr const char* kBadParen = "paranteza gresita";
constexpr const char* kBadColumnMark = "specificator coloana eronat";
constexpr const char* kDoubleColumnMark = "dublura specificator coloana";
constexpr const char* kEmpty = "corelatie vida";
constexpr const char* kNoRelation = "lipsa operator relatie";
constexpr const char* kRightParens = "paranteze eronate in mb.drept";
constexpr const char* kNoRight = "lipsa membru drept";
constexpr const char* kColumnTooWide = "numar prea mare de coloane (maxim 99)";
constexpr const char* kColumnsDiffer = "coloane diferite si nrsecv>1";
constexpr const char* kColumnsVsNrsecv = "neconcordanta coloane-nrsecv";
constexpr const char* kNotInNom = "indicator lipsa in nom ";
constexpr const char* kNomForm = "formularul din nomind ";
constexpr const char* kNomFormOther = "# formularul ";
constexpr const char* kNoColumn = "lipsa coloana";
constexpr const char* kBadColumn = "coloana eronata";
constexpr const char* kRangeTypes = "tipind dif.la multiplic";
constexpr const char* kRangeLengths = "lung.ind.dif.la multiplic";
constexpr const char* kBadRange = "multiplicare eronata";
constexpr const char* kRangeTooLong = "prea multi ind.la multiplic";
constexpr const char* kBetweenNotInNom = "ind.inex.in nom ";
constexpr const char* kTypeUnknown1 = "tipind-ul ";
constexpr const char* kTypeUnknown2 = " nu exista in nomenclator";
// Our own refusals of texts the store could not keep or the evaluator could not read.
constexpr const char* kTooManyTerms = "prea multi termeni (maxim 50)";
constexpr const char* kTooLong = "expresie compilata prea lunga (maxim 254 caractere)";
constexpr const char* kEndsInSign = "membru terminat cu operator";
constexpr const char* kBadNrsecv = "nrsecv eronat (intre 1 si 15)";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-' || c == '*' || c == ':'; }
bool isRange(char c) {
  return c == '%' || c == '$' || c == '^' || c == '#' || c == '~' || c == '@';
}
bool isRelation(char c) { return c == '=' || c == '<' || c == '>'; }
bool isParen(char c) { return c == '(' || c == ')'; }
// What may stand before the first digit of a term.
bool isSeparator(char c) { return c == ' ' || isSign(c) || isRange(c) || isRelation(c) || isParen(c); }
bool isAllowed(char c) { return isDigit(c) || isSeparator(c) || c == '/'; }

// Step of each range operator and the length its left bound's type and code must have
// (`atLeast`: that length or more).
struct RangeRule {
  long long step;
  size_t length;
  bool atLeast;
};
RangeRule rangeRule(char c) {
  switch (c) {
    case '%': return {1, 5, true};
    case '$': return {100, 6, false};
    case '^': return {10000, 8, false};
    case '#': return {1000000, 10, false};
    case '~': return {10000000, 11, false};
    default: return {100000000, 12, false};  // '@'
  }
}

// The length rule of a written code: empty when it fits, else the message.
std::string lengthRefusal(const std::string& type, const std::string& code, bool withinForm) {
  struct Rule {
    const char* type;
    size_t length;
    const char* message;
  };
  static const Rule fixed[] = {
      {"01", 4, "indicator eronat (tipind = capitol)"},
      {"02", 6, "indicator eronat (tipind = subcapitol+capitol)"},
      {"03", 8, "indicator eronat (tipind = paragraf+subcapitol)"},
      // An alineat is written as the nomenclator holds it, in 6 characters.
      {"07", 6, "indicator eronat (tipind = alineat la articol la titlu)"},
      {"09", 6, "indicator eronat (tipind = grupe la capitol)"},
      {"10", 6, "indicator eronat (tipind = titlu la capitol)"},
      {"13", 8, "indicator eronat (tipind = articol la titlu la capitol)"},
      {"14", 10, "indicator eronat (tipind = alin. la art. la titlu la cap.)"},
      {"15", 8, "indicator eronat (tipind = titlu la subcapitol)"},
      {"16", 10, "indicator eronat (tipind = art. la titlu la subcapitol)"},
      {"17", 12, "indicator eronat (tipind = alin. la art. la titlu la subcapitol)"},
      {"18", 10, "indicator eronat (tipind = titlu la paragraf)"},
      {"19", 12, "indicator eronat (tipind = articol la paragraf)"},
      {"20", 14, "indicator eronat (tipind = alineat la paragraf)"},
      {"26", 9, "indicator eronat (tipind = capitol, formular, rand)"},
      {"51", 4, "indicator eronat (tipind = 51)"},
  };
  const size_t n = code.size();
  for (const Rule& r : fixed)
    if (type == r.type) return n == r.length ? std::string() : r.message;
  if (type == "25") {
    bool fits = withinForm ? (n >= 3 && n <= 6) : (n >= 5 && n <= 8);
    return fits ? std::string() : "indicator eronat (tipind = formular, rand)";
  }
  if (type == "30") return n >= 1 ? std::string() : "indicator eronat (tipind = indicatori independenti)";
  if (type == "50") {
    size_t want = code.rfind("50", 0) == 0 ? 4 : 6;
    return n == want ? std::string() : " indicator eronat (tipind = total) ";
  }
  return std::string(kTypeUnknown1) + type + kTypeUnknown2;
}

// A whole number of at most 18 digits.
long long number(std::string_view digits) {
  long long v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// `v` in `width` digits with leading zeros.
std::string digits(long long v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// The value of a written column, without overflow: leading zeros dropped.
std::string columnValue(const std::string& col) {
  size_t b = col.find_first_not_of('0');
  return b == std::string::npos ? "0" : col.substr(b);
}

struct Stop {};  // the first error ends the run

class Compiler {
 public:
  Compiler(const Source& src, const NomLookup& nom, Compilation& out)
      : src_(src), nom_(nom), out_(out), withinForm_(src.form < "80") {}

  void run() {
    try {
      read();
      finish();
      out_.status = Compilation::Status::compiled;
      out_.message.clear();
    } catch (Stop) {
    }
  }

 private:
  struct Ch {
    char c;
    bool lineStart;  // first character of its line
  };
  // A term being read: its type digits, code, column.
  struct Entry {
    std::string type, code, column;
    bool columnMark = false;  // the column's "/" was written
    std::string form;
  };
  enum class Phase { none, type, code, column };

  [[noreturn]] void fail(const std::string& message,
                         Compilation::Status status = Compilation::Status::error) {
    out_.status = status;
    out_.message = message;
    throw Stop{};
  }

  void read() {
    // Step 1: the lines used, each up to its last non-blank character, nothing between them.
    out_.nrlin = 0;
    for (int i = 0; i < kSourceLines; ++i)
      if (!rtrim(src_.lines[static_cast<size_t>(i)]).empty()) out_.nrlin = i + 1;
    for (int i = 0; i < out_.nrlin; ++i) {
      std::string line = rtrim(std::string_view(src_.lines[static_cast<size_t>(i)]).substr(
          0, std::min<size_t>(kLineWidth, src_.lines[static_cast<size_t>(i)].size())));
      for (size_t j = 0; j < line.size(); ++j) text_.push_back({line[j], j == 0});
    }
    for (size_t i = 0; i < text_.size(); ++i) character(i);
  }

  char at(size_t i) const { return i < text_.size() ? text_[i].c : '\0'; }
  bool inCode() const { return phase_ == Phase::code || phase_ == Phase::column; }

  void character(size_t i) {
    const char c = text_[i].c;
    if (!isAllowed(c)) fail(kForbidden);
    if (isDigit(c)) return digit(i);
    if (c == '/') return slash();
    // A blank, a sign, a range operator, a relation sign or a parenthesis ends what is open.
    if (phase_ != Phase::none) endTerm();
    if (c == ' ') {
      if (operand_) operandEnded_ = true;
      return;
    }
    if (isSign(c) || isRange(c)) return sign(c);
    if (isRelation(c)) return relation(c, i);
    paren(c);
  }

  void digit(size_t i) {
    const char c = text_[i].c;
    // The second type digit of a term.
    if (at(i + 1) == '/' && i >= 1 && isDigit(at(i - 1)) &&
        (text_[i - 1].lineStart || (i >= 2 && isSeparator(at(i - 2)))) && phase_ == Phase::type) {
      if (operand_) fail(kMissingOperator);
      entries_.back().type += c;
      operand_ = true;
      operandEnded_ = false;
      return;
    }
    // The first digit of a new term.
    if (isDigit(at(i + 1)) && at(i + 2) == '/' && (text_[i].lineStart || (i >= 1 && isSeparator(at(i - 1)))) &&
        !inCode()) {
      if (static_cast<int>(out_.terms.size()) >= kMaxTerms) fail(kTooManyTerms);
      entries_.push_back(Entry{std::string(1, c), {}, {}, false, {}});
      phase_ = Phase::type;
      return;
    }
    if (operand_ && operandEnded_) fail(kBadConstant);
    if (!operand_ && rangeOperator_) fail(kBadIndicator);
    if (phase_ == Phase::code) {
      entries_.back().code += c;
      return;
    }
    if (phase_ == Phase::column) {
      entries_.back().column += c;
      return;
    }
    // A digit of a constant.
    out_.textc += c;
    operand_ = true;
    lastOperandTerm_ = false;
  }

  void slash() {
    if (phase_ == Phase::type && entries_.back().type.size() == 2) {
      phase_ = Phase::code;
      return;
    }
    if (phase_ == Phase::none || phase_ == Phase::type) fail(kBadColumnMark);
    if (phase_ == Phase::column) fail(kDoubleColumnMark);
    entries_.back().columnMark = true;
    phase_ = Phase::column;
  }

  void sign(char c) {
    if (!operand_) fail(kBadOperator);
    if (isRange(c)) {
      // The left bound is the term just written; a constant or a parenthesis is no bound.
      if (lastTerm_ < 0 || !lastOperandTerm_) fail(kBadRangeOperator);
      const Term& a = out_.terms[static_cast<size_t>(lastTerm_)];
      RangeRule r = rangeRule(c);
      size_t len = a.code.size();
      if (r.atLeast ? len < r.length : len != r.length) fail(kBadRangeOperator);
      rangeOperator_ = c;
      out_.textc += '+';
    } else {
      out_.textc += c == ':' ? '/' : c;
    }
    operand_ = false;
    operandEnded_ = false;
  }

  void relation(char c, size_t i) {
    if (!relationSeen_) {
      out_.textc += c;
      if (depth_ != 0 || depthBroken_) fail(kLeftParens);
      out_.pozstg = static_cast<int>(out_.textc.size()) + 1;
      if (out_.textc.size() == 1) fail(kNoLeft);
      if (!operand_) fail(kEndsInSign);
      if (src_.variant > "50" && out_.textc != "v[1]=") fail(kBadCalculation);
      relationSeen_ = true;
      relationAt_ = i;
      relationChar_ = c;
      operand_ = false;
      operandEnded_ = false;
      return;
    }
    if (c == '<' || c == '>') fail(kBadRelationSign);
    if (secondRelation_ || i != relationAt_ + 1 || relationChar_ == '=') fail(kBadRelation);
    out_.textc += '=';
    ++out_.pozstg;
    secondRelation_ = true;
  }

  void paren(char c) {
    if (c == '(') {
      if (operand_) fail(kBadParen);
      if (rangeOperator_) fail(kBadIndicator);  // the right bound must be a term
      ++depth_;
    } else {
      if (!operand_) fail(kBadParen);
      if (--depth_ < 0) depthBroken_ = true;
      operandEnded_ = true;
      lastOperandTerm_ = false;
    }
    out_.textc += c;
  }

  void finish() {
    if (out_.nrlin == 0) fail(kEmpty);
    if (!relationSeen_) fail(kNoRelation);
    if (phase_ != Phase::none) endTerm();
    if (depth_ != 0 || depthBroken_) fail(kRightParens);
    if (out_.pozstg > static_cast<int>(out_.textc.size())) fail(kNoRight);
    if (!operand_) fail(kEndsInSign);
    bool tooWide = false;
    for (const Term& t : out_.terms)
      if (t.column.size() > 2) tooWide = true;
    if (src_.nrsecv > 1 && !out_.terms.empty()) {
      const std::string first = columnValue(out_.terms[0].column);
      for (const Term& t : out_.terms)
        if (columnValue(t.column) != first) fail(kColumnsDiffer);
      if (first.size() > 2 || std::stoi(first) > src_.nrsecv) fail(kColumnsVsNrsecv);
    }
    if (tooWide) fail(kColumnTooWide);
    if (src_.nrsecv < 1 || src_.nrsecv > 15) fail(kBadNrsecv);
    if (static_cast<int>(out_.textc.size()) > kTextcWidth) fail(kTooLong);
  }

  // ---- verif_nom: the term just ended

  void endTerm() {
    Entry e = entries_.back();
    phase_ = Phase::none;
    verif_nom(e);
    lastTerm_ = static_cast<int>(out_.terms.size()) - 1;
    lastOperandTerm_ = true;
  }

  std::optional<std::string> lookup(const std::string& typeAndCode) const {
    if (typeAndCode.size() > 16) return std::nullopt;  // wider than any nomenclator key
    return nom_(typeAndCode);
  }

  void verif_nom(Entry& e) {
    // 1. Length by type.
    std::string refusal = lengthRefusal(e.type, e.code, withinForm_);
    if (!refusal.empty()) fail(refusal);
    // 2. The nomenclator.
    const bool formRow = withinForm_ && e.type == "25";
    std::optional<std::string> found;
    if (formRow) {
      found = lookup("25" + src_.form + e.code);
      if (!found) fail(kNotInNom + src_.form + e.code);
    } else {
      found = lookup(e.type + e.code);
      if (!found) fail(kNotInNom + e.code);
    }
    if (withinForm_ && *found != src_.form)
      fail(kNomForm + src_.form + kNomFormOther + *found, Compilation::Status::formMismatch);
    e.form = *found;
    // 3. The column.
    if (e.columnMark && e.column.empty()) fail(kNoColumn);
    if (!e.columnMark) e.column = "1";
    if (columnValue(e.column) == "0") fail(kBadColumn);
    Term term{e.form, e.type + e.code, e.column};
    // 4. A term alone.
    if (!rangeOperator_) {
      out_.terms.push_back(term);
      out_.textc += "v[" + std::to_string(out_.terms.size()) + "]";
      return;
    }
    // 5. The right bound of a range whose left bound is the term before it.
    const Term& a = out_.terms.back();
    if (a.tipind() != e.type) fail(kRangeTypes);
    if (a.code.size() != term.code.size()) fail(kRangeLengths);
    std::string textA, textB;
    if (formRow) {
      textA = "25" + src_.form + a.code.substr(a.code.size() - 3);
      textB = "25" + src_.form + term.code.substr(term.code.size() - 3);
    } else {
      textA = a.code;
      textB = term.code;
    }
    const long long step = rangeRule(rangeOperator_).step;
    const long long va = number(textA), vb = number(textB);
    const long long d = vb > va ? (vb - va + step - 1) / step : 0;
    if (d < 2) fail(kBadRange);
    if (d > 40) fail(kRangeTooLong);
    if (out_.terms.size() + static_cast<size_t>(d) > static_cast<size_t>(kMaxTerms)) fail(kTooManyTerms);
    for (long long i = 1; i < d; ++i) {
      std::string between = digits(va + i * step, textA.size());
      std::optional<std::string> f = lookup(between);
      if (!f) fail(kBetweenNotInNom + between);
      std::string code = formRow ? "25" + between.substr(between.size() - 3) : between;
      out_.terms.push_back(Term{*f, code, term.column});
      out_.textc += "v[" + std::to_string(out_.terms.size()) + "]+";
    }
    out_.terms.push_back(term);
    out_.textc += "v[" + std::to_string(out_.terms.size()) + "]";
    rangeOperator_ = 0;
  }

  const Source& src_;
  const NomLookup& nom_;
  Compilation& out_;
  const bool withinForm_;           // not a group correlation ("80" to "99")
  std::vector<Ch> text_;            // the lines used, one after the other
  std::vector<Entry> entries_;      // terms begun, the open one last
  Phase phase_ = Phase::none;       // where the open term is
  bool operand_ = false;            // an operand stands before the character in hand
  bool operandEnded_ = false;       // ... and a blank or ")" ended it
  bool lastOperandTerm_ = false;    // the operand standing is a term
  int lastTerm_ = -1;               // the last term written (index in out_.terms)
  char rangeOperator_ = 0;          // a range operator waiting for its right bound
  bool relationSeen_ = false;
  size_t relationAt_ = 0;           // where the first relation sign stands in the text
  char relationChar_ = 0;
  bool secondRelation_ = false;     // the "=" of "<=" or ">=" was read
  int depth_ = 0;                   // parentheses open
  bool depthBroken_ = false;        // more closed than opened at some point
};

}  // namespace

std::string Compilation::shown() const {
  return ok() ? std::string(kCompiledOk) : std::string(kCompileErrors) + message;
}

NomLookup nomindLookup(table::Table& nomind) {
  nomind.setOrder("cheie1");
  return [&nomind](const std::string& typeAndCode) -> std::optional<std::string> {
    if (!nomind.seek(typeAndCode, table::Match::Prefix)) return std::nullopt;
    return nomind.str("codform");
  };
}

Compilation compile(const Source& src, const NomLookup& nom) {
  Compilation out;
  Compiler(src, nom, out).run();
  return out;
}

CompileEnd comp_cor(Run&, screen::Surface& s, int row, int col, const Source& src,
                    const NomLookup& nom, Compilation& out) {
  out = compile(src, nom);
  const int width = s.cols() - col;
  s.putField(row, col, out.shown(), width);
  s.putField(row + 1, col, "", width);
  if (out.ok()) return CompileEnd::compiled;
  screen::Confirm question(s, row + 1, col, kRetryCompile, "dn", 'd');
  screen::Answer a = question.ask();
  if (out.status == Compilation::Status::formMismatch) return CompileEnd::formMismatch;
  if (a.no()) {
    s.putField(row, col, "", width);
    s.putField(row + 1, col, "", width);
    return CompileEnd::givenUp;
  }
  return CompileEnd::compileAgain;
}

}  // namespace kempa::correlations
