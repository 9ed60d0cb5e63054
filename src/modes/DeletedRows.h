#pragma once

#include <QList>

#include <algorithm>

// The last deletions of a list, newest last, so that Ctrl+Z can put the rows
// back where they were. A batch is what one delete took (one row, the
// selected rows, or all of them); rows are kept in ascending position, and
// putting them back in that order rebuilds the list as it was.
template <typename T> class DeletedRows
{
public:
    struct Row
    {
        int position;
        T value;
    };

    // Enough for an operator's slip; an older deletion is gone for good.
    static constexpr int kDepth = 20;

    void push(QList<Row> batch)
    {
        if (batch.isEmpty())
            return;
        std::sort(batch.begin(), batch.end(),
                  [](const Row &a, const Row &b) { return a.position < b.position; });
        m_batches << batch;
        while (m_batches.size() > kDepth)
            m_batches.removeFirst();
    }

    bool isEmpty() const { return m_batches.isEmpty(); }
    QList<Row> takeLast() { return m_batches.isEmpty() ? QList<Row>() : m_batches.takeLast(); }
    // A reloaded list has other rows: old positions would put rows into it
    // that never belonged there.
    void clear() { m_batches.clear(); }

private:
    QList<QList<Row>> m_batches;
};
