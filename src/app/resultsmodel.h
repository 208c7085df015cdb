#pragma once

#include "search/hitrow.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace quarrow {

// The results list: hit rows in the order found, four text columns and a
// user-settable tick mark in the first column. Built for a million rows:
// rows are appended in batches and data() only indexes a vector.
class ResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role) override;

    const std::vector<HitRow> &rows() const { return mRows; }
    void append(std::vector<HitRow> rows);
    void clear();

private:
    std::vector<HitRow> mRows;
    QStringList mHeaders;
};

} // namespace quarrow
