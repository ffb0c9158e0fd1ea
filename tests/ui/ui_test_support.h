// Helpers of the window tests: KISS files made to measure, temporary folders
// and controls found by their objectNames.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <ostream>
#include <string>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orvek::test {

// A data frame of the given type byte: AX.25 header bytes (callsigns
// "ORVEK" and "GROUND"), the type byte at index 18, and from index 20 on a
// payload whose bytes all hold marker, so that the first field of every
// type (u8 or u16 at index 20) reads marker or marker * 257.
std::string kissDataFrame(int typeByte, int marker, int payloadBytes = 240);
// A receive-time frame carrying text.
std::string kissTimeFrame(const std::string& text);
// count frames of a type, each after a receive-time frame
// "2024-03-0<day> 10:00:<ss>" with ss = its number, markers first, first + 1, ...
std::string kissFrames(int typeByte, int count, int firstMarker = 1, int day = 1);

void writeBinaryFile(const QString& path, const std::string& bytes);
std::string readBinaryFile(const QString& path);

// The child of root with this objectName; fails the test when there is none.
template <class T>
T* child(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}

}  // namespace orvek::test
