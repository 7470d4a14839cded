// Both windows from their real descriptions, a fresh attempt, and message boxes that record
// their text and return at once.
#pragma once

#include "common/AttemptState.h"
#include "common/TestSupport.h"
#include "vcl/Dialogs.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AttemptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearAttemptState();
        Registered = 0;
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
        SaveProgress = [this] { events.push_back("save"); };
    }

    void TearDown() override
    {
        SaveProgress = nullptr;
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

    std::vector<AnsiString> messages;
    std::vector<std::string> events;
    std::function<void()> onMessage;
};
