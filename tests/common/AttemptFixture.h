// Both windows from their real descriptions, a fresh attempt in a working folder of its own,
// and message and error boxes that record their text and return at once.
#pragma once

#include "common/AttemptState.h"
#include "common/TestSupport.h"
#include "program/Results.h"
#include "rtl/System.h"
#include "tests/rtl/TestFiles.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

// The keys on a push button that has the focus, and whether each presses it.
struct ButtonKey {
    const char *what;
    Qt::Key key;
    bool presses;
};
inline const ButtonKey kButtonKeys[] = {{"Enter", Qt::Key_Return, true},
                                        {"Enter of the keypad", Qt::Key_Enter, true},
                                        {"Space", Qt::Key_Space, true},
                                        {"Escape", Qt::Key_Escape, false}};

class AttemptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearAttemptState();
        Registered = 0;
        // The results file is written for real, into a folder that starts empty.
        if (savedCwd.empty()) {
            char buf[4096];
            ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
            savedCwd = buf;
        }
        for (const auto &entry : testfiles::fs::directory_iterator(folder.Path()))
            testfiles::fs::remove_all(entry.path());
        ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
        delete Application;
        Application = new TApplication;
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        SetMessageSink([this](const AnsiString &text) {
            events.push_back("message: " + text.ToUtf8());
            messages.push_back(text);
            if (onMessage)
                onMessage();
        });
        SetErrorReporter([this](const AnsiString &text) {
            events.push_back("error: " + text.ToUtf8());
            errors.push_back(text);
        });
        InstallProgressSaver(SaveResultsForHandlers);
    }

    void TearDown() override
    {
        SetErrorReporter(nullptr);
        InstallProgressSaver(nullptr);
        if (!savedCwd.empty()) {
            EXPECT_EQ(::chdir(savedCwd.c_str()), 0);
        }
        delete Application;
        Application = new TApplication;
        Form1 = nullptr;
        Form2 = nullptr;
    }

    // The three fields of the registration window, as the pupil filled them in.
    static void Fill(const char *name, const char *surname, const char *className)
    {
        Form2->Edit1->SetText(name);
        Form2->Edit2->SetText(surname);
        Form2->Edit3->SetText(className);
    }

    void Register(const char *name = "Мария", const char *surname = "Кузнецова", const char *className = "9Б")
    {
        Fill(name, surname, className);
        Form2->Button4->DoClick();
        ASSERT_EQ(Registered, 1);
        events.clear();
        messages.clear();
    }

    // The lines of the run's results file as it stands on the disk now, in UTF-8; none before
    // the run has claimed one.
    std::vector<std::string> SavedLines() const
    {
        std::vector<std::string> lines;
        if (ResultsFileName.IsEmpty())
            return lines;
        const std::string bytes = testfiles::ReadBytes(folder / ResultsFileName.ToUtf8());
        for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(AnsiString::FromBytes(bytes.substr(start, end - start)).ToUtf8());
        return lines;
    }

    testfiles::TempDir folder;
    std::string savedCwd;
    std::vector<AnsiString> messages;
    std::vector<AnsiString> errors;
    std::vector<std::string> events;
    std::function<void()> onMessage;
};
