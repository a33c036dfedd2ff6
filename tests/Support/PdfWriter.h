#pragma once

#include <QByteArray>
#include <QList>

namespace qb::testsupport::pdf {

// Small PDF files written by hand, with a correct cross-reference table.
// Objects are numbered from 1 in the order they are added.
class PdfWriter {
public:
    int reserve()
    {
        objects_.append(QByteArray());
        return static_cast<int>(objects_.size());
    }
    int add(const QByteArray& body)
    {
        const int number = reserve();
        set(number, body);
        return number;
    }
    void set(int number, const QByteArray& body) { objects_[number - 1] = body; }

    static QByteArray stream(const QByteArray& data, const QByteArray& dictionaryEntries = {})
    {
        return "<< /Length " + QByteArray::number(data.size()) + " " + dictionaryEntries + " >>\nstream\n" +
               data + "\nendstream";
    }

    QByteArray build(int root, int info = 0) const
    {
        QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < objects_.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets) {
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + QByteArray::number(objects_.size() + 1) + " /Root " +
               QByteArray::number(root) + " 0 R";
        if (info != 0) {
            out += " /Info " + QByteArray::number(info) + " 0 R";
        }
        out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> objects_;
};

} // namespace qb::testsupport::pdf
