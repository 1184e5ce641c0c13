#include "transfers/beside.h"

#include <algorithm>

#include "platform/base/fsname.h"

namespace kempa::transfers {

namespace tb = kempa::table;

void Beside::begin(const std::filesystem::path& file, std::vector<tb::TagSpec> extra) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  {
    tb::Table t = tb::Table::open(file, {tb::Access::Exclusive});
    fields = t.fields();
    tags = t.tags();
  }
  for (tb::TagSpec& e : extra) {
    const auto same =
        std::find_if(tags.begin(), tags.end(), [&](const tb::TagSpec& t) { return equalNoCase(t.name, e.name); });
    if (same != tags.end()) *same = std::move(e);
    else tags.push_back(std::move(e));
  }
  begin(file, fields, std::move(tags));
}

void Beside::begin(const std::filesystem::path& file, const std::vector<tb::Field>& fields,
                   std::vector<tb::TagSpec> tags) {
  tags_ = std::move(tags);
  // The tags come at the commit, built over the finished rows instead of a key per row.
  r_ = tb::Replacement::begin(file, fields, {}, tb::Replacement::Old::Keep);
  drop_.assign(r_.old() ? static_cast<size_t>(r_.old()->recordCount()) + 1 : 1, 0);
}

void Beside::drop(long recno) {
  if (recno > 0 && recno < static_cast<long>(drop_.size())) drop_[static_cast<size_t>(recno)] = 1;
}

long Beside::purge() {
  tb::Table* from = r_.old();
  if (!from) return 0;
  tb::Table& to = r_.table();
  from->setOrder("");
  long left = 0;
  for (from->goTop(); !from->eof(); from->skip()) {
    if (from->deleted() || drop_[static_cast<size_t>(from->recno())]) {
      ++left;
      continue;
    }
    to.appendBlank();
    to.setFrom(*from);
  }
  return left;
}

void Beside::commit(const std::function<void(int step)>& afterCommit) {
  // One pass writes every tag: a tag built alone rewrites the index file with the ones before it.
  if (!tags_.empty()) r_.table().reindex(tags_);
  r_.commit(afterCommit);
}

}  // namespace kempa::transfers
