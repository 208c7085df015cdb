#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace quarrow {

// The file list: one path per row, in the order added; duplicates allowed.
// Rows show their path for people to read (displayPath); paths() keeps the
// exact paths. UI thread only.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role) override;

    const QStringList &paths() const { return mPaths; }
    void append(const QStringList &paths);
    void removeAt(int row);
    void clear();
    // Exchanges the texts of two rows; the rows themselves stay.
    void swapPaths(int a, int b);

private:
    QStringList mPaths;
    QString mHeader;
};

} // namespace quarrow
