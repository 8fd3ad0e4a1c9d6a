// The event module's tasks: which are enabled in which state, and what the
// handler test tells the user about the jobs it is going to run.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Book;

// What the task states depend on.
struct EventTaskContext {
    std::string currentForm;  // "EventHandler", "EventState", "MJT", "ICT" or another
    bool editing = false;     // the current form's entity is open
    bool readOnly = false;    // ... and is shown only (an entry of the alarm or switching module)
    bool active = false;      // the module is the one shown
    std::string selectedKey;  // of the current form
    bool connected = false;   // a local or a remote link to the device
};

// Every task of the module with its state, in a fixed order: "Accept",
// "Discard", then per form "New", "Duplicate", "Edit", "Delete" + form id,
// then "TestEventHandler".
std::vector<std::pair<std::string, bool>> EventTaskStates(const EventTaskContext& context);

// The four forms, in the order of their task groups.
const std::vector<std::string>& EventFormIds();

// One line per job of a handler's job text, for the user to see what a test
// is going to do: "Set <place> = <value>", "SendMail <template>: <message>
// to <recipient> by <transmission>" (names from the books where they have
// them), any other job by its element name and "_".  A text that does not
// parse gives one line saying so.
std::vector<std::string> DescribeJobs(const std::string& jobs, const Book& templates, const Book& contacts,
                                      const Book& messages);
