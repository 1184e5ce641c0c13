#include "platform/report/printer.h"

#include <cups/cups.h>

#include <algorithm>

#include "platform/base/error.h"
#include "platform/screen/encoding.h"

namespace kempa::report {

std::vector<Destination> CupsPrinter::destinations() {
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<Destination> out;
  for (int i = 0; i < n; ++i) {
    Destination d;
    d.name = dests[i].name;
    if (dests[i].instance) d.name += std::string("/") + dests[i].instance;
    const char* info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
    if (info) d.description = screen::fromUtf8(info);
    d.isDefault = dests[i].is_default != 0;
    out.push_back(std::move(d));
  }
  cupsFreeDests(n, dests);
  std::stable_partition(out.begin(), out.end(), [](const Destination& d) { return d.isDefault; });
  return out;
}

void CupsPrinter::print(const PrintJob& job) {
  auto refused = [&](const std::string& why) {
    return Error(err::kPrint, "Eroare la tiparire " + quote(job.destination) + (why.empty() ? "" : ": " + why),
                 "print");
  };
  std::string name = job.destination, instance;
  if (auto slash = name.find('/'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name = name.substr(0, slash);
  }
  cups_option_t* options = nullptr;
  int n = 0;
  // An instance is its printer with options saved under a name of its own.
  if (cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str())) {
    for (int i = 0; i < d->num_options; ++i) n = cupsAddOption(d->options[i].name, d->options[i].value, n, &options);
    cupsFreeDests(1, d);
  }
  n = cupsAddOption("copies", std::to_string(std::max(1, job.copies)).c_str(), n, &options);
  int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), screen::toUtf8(job.title).c_str(), n, options);
  cupsFreeOptions(n, options);
  if (id <= 0) throw refused(cupsLastErrorString() ? cupsLastErrorString() : "");
  std::string text = screen::toUtf8(job.text);
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), id, screen::toUtf8(job.title).c_str(), CUPS_FORMAT_TEXT,
                        1) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    cupsCancelJob(name.c_str(), id);
    throw refused(cupsLastErrorString() ? cupsLastErrorString() : "");
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    throw refused(cupsLastErrorString() ? cupsLastErrorString() : "");
}

void SinkPrinter::print(const PrintJob& job) {
  if (refuse_) throw Error(err::kPrint, "Eroare la tiparire " + quote(job.destination), "print");
  jobs_.push_back(job);
}

}  // namespace kempa::report
