#pragma once

#include "mdlVarloPackedFile.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// Answers the unpacker's questions as told and keeps every question asked: the error
// numbers, and the folders a full disk was asked about.
struct RecordingQuestion : UnpackErrorQuestion {
    bool answer = true;
    std::vector<int> asked;
    QStringList fullDisks;
    bool askToContinue(int errorNumber, const QString &) override
    {
        asked.push_back(errorNumber);
        return answer;
    }
    bool askToContinueOnFullDisk(const QString &folder) override
    {
        fullDisks << folder;
        return answer;
    }
};

// Keeps the unpacker's calls on the progress window, in order.
struct RecordingProgress : UnpackProgress {
    QStringList events;
    int steps = 0;
    void SetMaxIncrements(qint16 maximum) override { events << QStringLiteral("max %1").arg(maximum); }
    void UpdateProgress() override
    {
        ++steps;
        events << QStringLiteral("step");
    }
    void SetMaxIncrementsImages(qint16 maximum) override { events << QStringLiteral("images max %1").arg(maximum); }
    void UpdateProgressImages() override { events << QStringLiteral("image"); }
    void setStatusText(const QString &text) override { events << text; }
};
