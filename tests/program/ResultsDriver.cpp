// The pupil's side of the results file as a process of its own, driven line by line on standard
// input, so that a test can give it another user, a preloaded stand-in for a school's storage,
// and look at its file from outside between two saves. Commands:
//   register <name> <surname> <class>   the three fields, UTF-8
//   answer <n>                          task n answered right
//   save                                as after an answer; replies "saved <file>" or "failed <reason>"
//   quit                                the last write, as at the program's end; then exits 0
#include "program/Results.h"
#include "rtl/System.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <iostream>
#include <sstream>
#include <string>

int main()
{
    UseWorkingFolderPath(true);
    SetErrorReporter([](const AnsiString &) {});
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "register") {
            std::string name, surname, className;
            in >> name >> surname >> className;
            ResultRecord.StudentName = AnsiString::FromUtf8(name);
            ResultRecord.StudentSurname = AnsiString::FromUtf8(surname);
            ResultRecord.StudentClass = AnsiString::FromUtf8(className);
            Registered = 1;
        } else if (command == "answer") {
            int n = 0;
            in >> n;
            if (n >= 1 && n <= 25 && Answered[n] != 1) {
                Answered[n] = ResultRecord.SolvedFlags[n] = ResultRecord.CorrectFlags[n] = 1;
                ++SolvedCount;
                ++CorrectCount;
            }
        } else if (command == "save") {
            if (SaveResults())
                std::cout << "saved " << ResultsFileName.ToUtf8() << std::endl;
            else
                std::cout << "failed " << ResultsSaveError.ToUtf8() << std::endl;
        } else if (command == "quit") {
            return RunMainBlock([] { WriteResults(); });
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 2;
}
