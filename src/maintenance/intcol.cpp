// Column operations on one form of a batch: the form picked from `nomform`, then a value column
// moved, copied or zeroed on every row of that form, each operation one pass over the batch
// opened for this workstation alone.
#include <optional>
#include <string>
#include <vector>

#include "batches/batch.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// Lets the operator pick a batch, then a form in it, then operations on that form's value columns,
// until the question to continue is not answered with `d`. Intcol keeps the state between these
// stages: pickForm() leaves the form and its number of values in `form_` and `nrval_`,
// columnMenu() hands the chosen Operation to run(), and apply() rewrites the matching rows. Both
// tables stay open across the rounds and are closed together at the end. The operations() table
// supplies the texts, the number of columns asked and the effect.
constexpr const char* kModule = "intcol";
constexpr const char* kHeading = "Gestiune coloane LOTxxll";
constexpr const char* kListTitle = "Alegere ENTER";
// The up and down arrows of the character set, a blank between them.
constexpr const char* kFormTitle = "Deplasare=\x18 \x19 Alegere formular=ENTER";
constexpr const char* kFormMessage = "Alegeti un formular";
constexpr const char* kFormExit = "       Iesire";
constexpr const char* kLeave = "Iesire=ESC";
constexpr const char* kMenuTitle = "Gestiune coloane de sume";
constexpr const char* kBadColumn = "Cod coloana nepermis:";
constexpr const char* kSameColumn = "Interzis, coloane egale!";
constexpr const char* kDone = "Operatiune terminata!";
constexpr const char* kAgain = "Continuati?(d/n):";
const std::vector<std::string> kClosing = {"Asigurati schimbarea denumirii la coloane",
                                           "pentru formularele la care s-au efectuat ", "schimbari de continut!"};
constexpr const char* kClosingWait = "       Tastati ENTER";

enum class Effect { move, copy, zero };

// One bar of the column menu and everything it shows and does.
struct Operation {
  // Its first letter also becomes the bar's hot key in columnMenu(), so it must differ from the
  // other bars' and from the `I` of the exit.
  const char* bar;
  std::vector<std::string> notes;
  // The count drives run(): two prompts give a source and a destination that must differ, one
  // gives a single column.
  std::vector<std::string> prompts;  // source then destination, or the column to zero
  const char* confirm;
  Effect effect;
  const char* wait;
};

// Listed in menu order; columnMenu() uses the chosen bar's index directly as an index here.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"Mutare",
       {"Atentie! coloana sursa se anuleaza!", "Coloana destinatie va primi sumele din coloana sursa!"},
       {" Coloana sursa     : ", " Coloana destinatie: "},
       "Corect?(d/n):",
       Effect::move,
       "        Tastati ENTER"},
      {"Copiere",
       {"Atentie! coloana sursa se pastreaza!", "Coloana destinatie va primi sumele din coloana sursa!"},
       {" Coloana sursa     : ", " Coloana destinatie: "},
       "Corect d,n:",
       Effect::copy,
       "       Tastati ENTER"},
      {"Anulare",
       {"Atentie! coloana  se anuleaza!", "Coloana nu poate fi > 15"},
       {" Coloana de anulat:"},
       "Corect?(d/n):",
       Effect::zero,
       "         Tastati ENTER"},
  };
  return ops;
}

// Column codes are compared as text, which agrees with numeric order only at equal width: 7
// becomes "07", which sorts before "15", while "7" would sort after it. Meant for 0 to 99.
std::string twoDigits(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Holds references to the Run and its terminal, so it must not outlive them; intcol() uses it as a
// temporary within one statement.
class Intcol {
 public:
  explicit Intcol(Run& run) : run_(run), term_(*run.terminal), step_(run) {}

  void operator()() {
    sc::Surface& s = term_.screen();
    s.clear();
    s.put(1, 2, kHeading);
    std::optional<std::string> code = pickBatchUntilChosen(run_, kListTitle);
    if (!code) return;
    // Cleared before the two opens, so that the test after them speaks of these opens alone.
    run_.varer = 0;
    name_ = batchName(*code);
    openBatch(run_, step_, *code, batch_, "indtit");
    step_.open("nomform", "use " + run_.cale + "nomform shared order codform", [&] {
      nomform_ = tb::Table::open(run_.shared("nomform.dbf"));
      nomform_.setOrder("codform");
    });
    // One test covers both opens, whose own results are not looked at; closeAll() gets both
    // tables, whichever of them opened.
    if (run_.varer) return void(closeAll(step_, {&batch_, &nomform_}));
    for (;;) {
      // The column menu needs a form from this round's list; without one the operator goes
      // straight to the question below.
      if (pickForm()) columnMenu();
      if (!sc::confirmBox(term_, {}, kAgain, "dDnN").is('d')) break;
    }
    sc::MessageBox(term_, kClosing).prompt(kClosingWait).waitEnter();
    closeAll(step_, {&batch_, &nomform_});
  }

 private:
  // The form list until "Iesire": whether a form with rows in the batch was picked since it
  // opened (the last pick counts); an absent form closes the list at once.
  bool pickForm() {
    // Kept parallel to the bars: bar i stands for forms[i], and the exit bar, added last, has the
    // index forms.size().
    std::vector<std::pair<std::string, std::string>> forms;
    for (nomform_.goTop(); !nomform_.eof(); nomform_.skip())
      forms.push_back({nomform_.str("codform"), nomform_.str("dens")});
    sc::PopupMenu list(term_, 2, 4, kFormTitle);
    for (const auto& [c, d] : forms) list.add(sc::Bar::choice(c + " " + d, '\0'));
    const int exitBar = list.add(sc::Bar::choice(kFormExit, 'I'));
    bool picked = false;
    for (;;) {
      sc::Surface& s = term_.screen();
      s.clearRow(s.rows() - 1);
      s.put(s.rows() - 1, 0, kFormMessage);
      const int i = list.choose();
      s.clearRow(s.rows() - 1);
      if (i == exitBar || i == sc::PopupMenu::kEscaped) return picked;
      // Brought to two characters here, because this same text serves as the seek key and later as
      // the value apply() compares with `codform`.
      const std::string form = padTo(forms[static_cast<size_t>(i)].first, 2);
      if (!batch_.seek(form)) {
        sc::MessageBox(term_, {"Formular:" + form + " nu exista in LOT", "Alegeti alt formular!"})
            .title(kLeave)
            .prompt("   Tastati ENTER")
            .waitEnter();
        // Drops an earlier pick of this round as well: `form_` may still hold it, but false keeps
        // the column menu from opening on it.
        return false;
      }
      form_ = form;
      // The seek has just placed the batch on a row of this form, so this is that form's count. It
      // is the upper limit for the columns of a move or copy.
      nrval_ = batch_.num("nrval").toLong();
      list.highlight(i);
      picked = true;
    }
  }

  void columnMenu() {
    sc::PopupMenu menu(term_, 4, 30, kMenuTitle);
    for (const Operation& op : operations()) menu.add(sc::Bar::choice(std::string("-") + op.bar, op.bar[0]));
    const int exitBar = menu.add(sc::Bar::choice("-Iesire", 'I'));
    menu.onEsc(sc::OnEsc::ShowAgain);
    for (;;) {
      const int i = menu.choose();
      // The exit bar's index equals operations().size(), so it has to be caught before the lookup
      // below, as must a negative result.
      if (i == exitBar || i < 0) return;
      menu.highlight(i);
      run(operations()[static_cast<size_t>(i)]);
    }
  }

  // A column typed in the field at `row` of `w`, from "01" to `last`; nothing after Esc.
  std::optional<int> column(sc::Window& w, int row, const std::string& prompt, long last) {
    sc::Field f(w, row, 1, prompt, 2);
    f.picture(sc::Picture::digits()).validate([last](const std::string& t) {
      // Two digits are required: with `last` 7, "07" passes, while "7" and "08" are refused.
      const std::string c = trim(t);
      const bool ok = c.size() == 2 && c >= "01" && c <= twoDigits(last);
      return ok ? sc::Verdict::ok() : sc::Verdict::refuse({kBadColumn + c});
    });
    for (;;) {
      sc::FieldResult r = f.read();
      if (r.how == sc::Exit::Esc) return std::nullopt;
      const std::string c = trim(r.text);
      // The same rule as in the validator, applied to whatever exit the field took other than Esc;
      // a code that fails it puts the operator back in the field instead of reaching the
      // conversion to a number.
      if (c.size() == 2 && c >= "01" && c <= twoDigits(last)) return std::stoi(c);
      f.reentered();
    }
  }

  void run(const Operation& op) {
    // Each return to the top builds a new window and asks for all columns afresh; Esc at a column
    // gives up the operation with nothing written.
    for (;;) {
      sc::Window w(term_, sc::centered(term_, 9, 60), kLeave);
      for (size_t n = 0; n < op.notes.size(); ++n) w.put(1 + static_cast<int>(n), 1, op.notes[n]);
      std::vector<int> cols;
      for (size_t n = 0; n < op.prompts.size(); ++n) {
        // Zeroing may reach column 15 whatever the form's `nrval`; a move or copy stays within the
        // form's own columns. With `nrval` 7, column 12 can be zeroed but not copied.
        std::optional<int> c = column(w, 4 + static_cast<int>(n), op.prompts[n], op.effect == Effect::zero ? 15 : nrval_);
        if (!c) return;
        cols.push_back(*c);
      }
      // A move onto itself would write the amount back and then zero it, losing the column.
      if (cols.size() == 2 && cols[0] == cols[1]) {
        sc::tell(term_, {kSameColumn});
        continue;
      }
      sc::Answer a = sc::Confirm(w, 6, 1, op.confirm, "dn").ask();
      if (!a.is('d')) continue;
      // On failure the menu returns without the message of completion.
      if (!apply(op.effect, cols)) return;
      sc::MessageBox(term_, {kDone}).prompt(op.wait).waitEnter();
      return;
    }
  }

  // Changes only rows whose `codform` equals the picked form. `cols` holds source then
  // destination, or the one column to zero, so its last element is the column named in the step's
  // text. Field numbers are looked up once, before the pass over the rows.
  bool apply(Effect effect, const std::vector<int>& cols) {
    const int from = batch_.field(batches::valField(cols[0]));
    const int to = cols.size() > 1 ? batch_.field(batches::valField(cols[1])) : from;
    const int fForm = batch_.field("codform");
    const std::string form = form_;
    return step_.run(name_, "replace " + batches::valField(cols.back()) + " for codform=" + form, [&] {
      tb::replaceWhere(batch_, [&](const tb::Table& t) { return t.str(fForm) == form; },
                       [&](tb::Table& t) {
                         const Decimal zero;
                         if (effect == Effect::zero) return t.setNum(from, zero);
                         // Copy first, zero after: moving 3 to 7 on a row holding 120.00 in 3
                         // leaves 120.00 in 7, replacing what was there, and 0 in 3. The reverse
                         // order would carry zero across.
                         t.setNum(to, t.num(from));
                         if (effect == Effect::move) t.setNum(from, zero);
                       });
    });
  }

  Run& run_;
  sc::Terminal& term_;
  Step step_;
  tb::Table batch_, nomform_;
  std::string name_;       // the batch's table name
  std::string form_;       // the form picked last
  long nrval_ = 0;         // its number of values, from its first row
};

}  // namespace

void intcol(Run& run) {
  HandlerScope scope(run, erori, kModule);
  Intcol{run}();
  // Reached by the early returns of Intcol too, so the screen is left empty however the work
  // ended.
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
