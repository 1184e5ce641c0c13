// The text-file step of the print and export modules: a panel asks a file name, "CORECT?(d/n)"
// confirms it, the print lines are copied and a list of chosen columns is written from the copy
// under that name, and a notice says so. The texts, the copy and the columns are data, so every
// print and export step offers the same step.
#pragma once

#include <string>
#include <vector>

#include "platform/report/textlist.h"

namespace kempa {
struct Run;
class Step;
namespace table { class Table; }
}  // namespace kempa

namespace kempa::output {

// How a file name is asked.
struct NameAsk {
  std::vector<std::string> panel = {"Creare fisiere text", "-------------------", "Iesire cu Esc"};
  std::string prompt = "Introduceti numele fisierului (max. 8 caractere si .txt): ";
  int width = 11;
  std::string extension = ".txt";  // given to a name typed without one
};

// The names a typed name may not take: the system's tables, the batches and the files of the
// print and export runs.
const std::vector<std::string>& reservedNames();

// Asks a name until one is accepted: the file name (lower-cased, with its extension), or empty
// when the operator left the untouched entry with Esc or confirmed a blank name. A refused name
// is told and asked again; "n" at "CORECT?(d/n)" asks again on an empty entry, Esc accepts.
std::string askFileName(Run& run, const NameAsk& ask);

// A text list: its name, the copy it is written from and its columns.
struct TextList {
  NameAsk ask;
  std::string copy = "tirox";  // the table the source is copied to, in the working directory
  std::vector<report::ListColumn> columns;
  std::string notice = "S-a creat fisierul txt, tastati Enter !!!";
};

// `cod`, `text` and `suma01` up to `suma` + last.
std::vector<report::ListColumn> listColumns(int last);

// The whole step over the open `source`, copied in record order: returns whether the list was
// written. The notice comes only after the list is written whole; a failure goes to the
// installed handler through `s` and leaves any older file of the name as it was.
bool textList(Run& run, Step& s, table::Table& source, const TextList& list);

}  // namespace kempa::output
