#include "sent_mail_filter.h"

#include "search_folding.h"
#include "sent_mail_list_model.h"

SentMailFilter::SentMailFilter(SentMailListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  setSourceModel(source);
  setSortRole(SentMailListModel::SortKeyRole);
  setDynamicSortFilter(true);
  sort(SentMailListModel::DateColumn, Qt::DescendingOrder);
}

void SentMailFilter::setQuery(const QString& foldedQuery) {
  query_ = foldedQuery;
  ++queryNumber_;
  bodyMatches_.clear();
  invalidateFilter();
}

bool SentMailFilter::headersMatch(int sourceRow) const {
  return SearchFolding::matches(source_->entry(sourceRow).foldedHeaders, query_);
}

void SentMailFilter::markBodyMatches(const QStringList& paths) {
  bool known = false;
  for (const QString& path : paths) {
    if (source_->rowOf(path) < 0) continue;  // gone meanwhile
    bodyMatches_.insert(path);
    known = true;
  }
  if (known) invalidateRowsFilter();
}

bool SentMailFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return query_.isEmpty() || headersMatch(sourceRow) || bodyMatches_.contains(source_->entry(sourceRow).path);
}

bool SentMailFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const SentMailListModel::Entry& a = source_->entry(left.row());
  const SentMailListModel::Entry& b = source_->entry(right.row());
  int order = 0;
  if (left.column() == SentMailListModel::RecipientColumn)
    order = a.to.compare(b.to, Qt::CaseInsensitive);
  else if (left.column() == SentMailListModel::SubjectColumn)
    order = a.subject.compare(b.subject, Qt::CaseInsensitive);
  if (order != 0) return order < 0;
  // Among equals the newer comes first, whichever way the column goes.
  const qint64 aTime = SentMailListModel::sortTime(a);
  const qint64 bTime = SentMailListModel::sortTime(b);
  const bool dateColumn = left.column() == SentMailListModel::DateColumn;
  return dateColumn || sortOrder() == Qt::DescendingOrder ? aTime < bTime : aTime > bTime;
}
