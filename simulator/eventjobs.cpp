/*
 * Runs one event handler against the station and reports every job as a line of text.
 * RunEventHandler looks the handler up, has HandlerRunner check it before anything is written,
 * then runs it inside a ChangeRun whose Close decides the final code. Inside the runner, a mail
 * without an address queues its error handler, and the queue is worked off until it is empty or
 * the cascade limit is met. Templates and recipients come from a copy of the databases taken at
 * the start, while Set jobs write to the station itself.
 */
#include "simulator/eventjobs.h"

#include <map>
#include <utility>

#include "console/trafficmask.h"
#include "simulator/messagetext.h"

namespace {

std::vector<std::string> Steps(const std::string& path)
{
    std::vector<std::string> steps;
    std::string step;
    // The added slash flushes the last step. Empty steps are dropped, so "/D/Plant/" gives "D" and
    // "Plant".
    for (char c : path + "/") {
        if (c == '/') {
            if (!step.empty())
                steps.push_back(step);
            step.clear();
        } else {
            step += c;
        }
    }
    return steps;
}

// A path ending in a slash gives an empty step, which Template treats as no template.
std::string LastStep(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The configuration of every database, found by its section names.
class Configuration {
public:
    explicit Configuration(const SimStation& station)
    {
        // Copies the databases, so a Set during the run changes neither which template nor which
        // address is found later.
        for (const std::string& name : SimStation::DatabaseNames())
            databases.emplace(name, station.Database(name));
    }

    // The element at a path of section and element names (a leading "D"
    // step, the project's name of the configuration root, is skipped).
    const SimElement* Find(const std::string& path) const
    {
        std::vector<std::string> steps = Steps(path);
        if (!steps.empty() && steps[0] == "D")
            steps.erase(steps.begin());
        if (steps.empty())
            return nullptr;
        // The first step names a section, not a database, so each database is tried in the map's
        // alphabetical order. The whole path must resolve within one database; a partial match
        // moves the search on to the next.
        for (const auto& [name, d] : databases) {
            const SimElement* node = d.Child(steps[0]);
            for (size_t i = 1; node && i < steps.size(); ++i)
                node = node->Child(steps[i]);
            if (node)
                return node;
        }
        return nullptr;
    }

    const SimElement* Section(const std::string& database, const std::string& section) const
    {
        auto it = databases.find(database);
        return it == databases.end() ? nullptr : it->second.Child(section);
    }

private:
    std::map<std::string, SimElement> databases;
};

// The contact item that holds the address of a transmission.
std::string AddressItem(const std::string& transmission)
{
    static const std::map<std::string, std::string> items = {
        {"SMTP", "Email"},    {"Express-Email", "Express-Email"},
        {"TextFax", "Fax"},   {"SMS", "SMS_No"},
        {"GSMSMS", "SMS_No"}, {"CityRuf", "Pager_No"},
    };
    auto it = items.find(transmission);
    // An unlisted transmission gives an empty item name, so RunSendMail finds no address and turns
    // to the job's OnError.
    return it == items.end() ? std::string() : it->second;
}

// Keeps references to the station and the result, so both must outlive the runner. Check must have
// returned 0 for the first handler before Run is called.
class HandlerRunner {
public:
    HandlerRunner(SimStation& s, SimHandlerRun& r, SimMessageContext in, std::string hidden)
        : station(s), run(r), config(s), incoming(std::move(in)), secret(std::move(hidden))
    {
    }

    // The checks the device makes before it runs anything.
    int Check(const SimElement& handler) const
    {
        // Only commands and templates are checked here. A Set with a bad target passes and is
        // reported as failed when it runs.
        for (const SimElement& job : handler.children) {
            if (job.name == "Set")
                continue;
            if (job.name != "SendMail")
                return kUnknownCommand;
            if (!Template(job.Attr("_")))
                return kNoMessageTemplate;
        }
        return 0;
    }

    void Run(const SimElement* handlers, const std::string& first)
    {
        // First in, first out: a handler finishes all its jobs before an error handler it queued
        // starts.
        std::vector<std::string> pending = {first};
        int started = 0;
        while (!pending.empty()) {
            const std::string key = pending.front();
            pending.erase(pending.begin());
            // Stops handlers that name each other, or themselves, as OnError. If a handler's
            // single mail never finds an address and its OnError is that same handler, it runs
            // eight times and the ninth start ends the run. Keys not listed or not runnable do not
            // count, and whatever is still queued is dropped.
            if (started == kMaxCascadeHandlers) {
                Line("cascade stopped after " + std::to_string(kMaxCascadeHandlers) + " handlers, before " + key);
                return;
            }
            const SimElement* handler = handlers->Child(key);
            if (!handler) {
                Line("error handler " + key + " not in list");
                continue;
            }
            // The first handler was checked by RunEventHandler. Later ones are checked only when
            // their turn comes, so a bad one is skipped while the changes of earlier handlers
            // stand.
            if (started > 0) {
                if (Check(*handler) != 0) {
                    Line("error handler " + key + " not run: it holds an unknown command or template");
                    continue;
                }
                Line("error handler " + key);
            }
            ++started;
            // What a message of this handler may tell about its event.
            context = incoming;
            if (!handler->Attr("Name").empty())
                context.values["~/Event"] = handler->Attr("Name");
            for (const SimElement& job : handler->children) {
                if (job.name == "Set")
                    RunSet(job);
                else if (job.name == "SendMail")
                    RunSendMail(job, pending);
            }
        }
    }

private:
    const SimElement* Template(const std::string& reference) const
    {
        const SimElement* templates = config.Section("TEMPLATE", "MessageJobTemplates");
        const std::string key = LastStep(reference);
        return templates && !key.empty() ? templates->Child(key) : nullptr;
    }

    void Line(const std::string& text)
    {
        // Masked before it is stored, and the log takes the stored line, so both hold the same
        // masked text.
        run.jobs.push_back(SimMasked(text, secret));
        station.Log("JobReport", run.jobs.back());
    }

    void RunSet(const SimElement& job)
    {
        const std::string target = job.Attr("_");
        // The references to the received message's values are filled in.
        bool cut = false;
        // Without incoming values the text is written exactly as configured, references included.
        const std::string value = incoming.values.empty() ? job.Attr("value")
                                                          : SimExpandReferences(
                                                              job.Attr("value"),
                                                              [&](const std::string& path, std::string& out) {
                                                                  auto it = incoming.values.find(path);
                                                                  if (it == incoming.values.end())
                                                                      return false;
                                                                  out = it->second;
                                                                  return true;
                                                              },
                                                              &cut);
        if (cut) {
            // A value cut short is no value the message gave: nothing is written.
            Line("Set " + target + " = " + value + " (not written: the value is cut at "
                 + std::to_string(kSimMaxExpandedBytes) + " bytes)");
            return;
        }
        const std::vector<std::string> steps = Steps(target);
        // Stays the reported code when the target fits neither form below. "Process" needs at
        // least one more step, a database name at least two, and "SYSTEM" is refused. A failure
        // only marks the job line; the following jobs still run.
        int code = -2196;
        if (steps.size() > 1 && steps[0] == "Process")
            code = station.SetProcessValue(std::vector<std::string>(steps.begin() + 1, steps.end()), value);
        else if (steps.size() > 2 && steps[0] != "SYSTEM" && station.HasDatabase(steps[0]))
            code = station.WriteValue(steps[0], std::vector<std::string>(steps.begin() + 1, steps.end()), value);
        Line("Set " + target + " = " + value + (code ? " (failed " + std::to_string(code) + ")" : ""));
    }

    void RunSendMail(const SimElement& job, std::vector<std::string>& pending)
    {
        const SimElement* mjt = Template(job.Attr("_"));
        // Check already found this template in the same unchanging copy, so this only guards the
        // pointer.
        if (!mjt)
            return;
        const std::string transmission = mjt->Attr("_");
        const SimElement* recipient = mjt->Child("Recipient");
        const std::string recipientPath = recipient ? recipient->Attr("_") : std::string();
        std::string address;
        const std::string item = AddressItem(transmission);
        if (LastStep(recipientPath) != "OA" && !item.empty()) {
            if (const SimElement* contact = config.Find(recipientPath))
                if (const SimElement* place = contact->Child(item))
                    address = place->Attr("_");
        }
        // The device's values fill the texts: stored ones, its clock, system
        // and process values, and the job's own context.
        SimMessageContext jobContext = context;
        if (const SimElement* confirmation = job.Child("ConfirmID"))
            jobContext.values["~/_Fingerprint"] = confirmation->Attr("_");
        const SimExpandedMessage message = SimExpandMessageJob(station, *mjt, jobContext);
        std::string line = "SendMail " + job.Attr("_") + " by " + transmission + " to "
            + (address.empty() ? "(no address at " + recipientPath + ")" : address);
        line += ", subject \"" + message.subject + "\"";
        line += ", body \"" + message.body + "\"";
        if (message.cut)
            line += " (cut at " + std::to_string(kSimMaxExpandedBytes) + " bytes)";
        line += " (not sent)";
        Line(line);
        // The error handler is only queued here, by its plain key; an empty value or "None" queues
        // nothing. Run starts it after the remaining jobs of the current handler.
        if (address.empty()) {
            const SimElement* onError = job.Child("OnError");
            const std::string next = onError ? onError->Attr("_") : std::string();
            if (!next.empty() && next != "None")
                pending.push_back(next);
        }
    }

    SimStation& station;
    SimHandlerRun& run;
    Configuration config;
    SimMessageContext incoming;  // of the message that started the run
    SimMessageContext context;   // of the handler being run
    std::string secret;          // never shown in a job line
};

}  // namespace

SimHandlerRun RunEventHandler(SimStation& station, const std::string& key)
{
    return RunEventHandler(station, key, SimMessageContext());
}

std::string SimMasked(const std::string& text, const std::string& secret)
{
    // An empty secret would be found at every position without moving on, and the loop below would
    // never end.
    if (secret.empty())
        return text;
    std::string masked;
    size_t from = 0;
    // Copies the text between matches and puts stars for each match. With secret "p1", "p1 x p1"
    // becomes stars, " x ", stars. The search goes on behind the match in the original text, so
    // inserted stars are never searched.
    for (size_t at; (at = text.find(secret, from)) != std::string::npos; from = at + secret.size())
        masked.append(text, from, at - from).append(TrafficMask::kStars);
    return masked.append(text, from, std::string::npos);
}

SimHandlerRun RunEventHandler(SimStation& station, const std::string& key, const SimMessageContext& incoming,
                              const std::string& secret)
{
    SimHandlerRun run;
    if (key.empty()) {
        run.code = kNoEventGiven;
        return run;
    }
    // Held for the whole function, because the handler pointers used by the runner point into it.
    const SimElement events = station.Database("EVENTS");
    const SimElement* handlers = events.Child("EventHandler");
    const SimElement* handler = handlers ? handlers->Child(key) : nullptr;
    if (!handler) {
        run.code = kEventNotInList;
        return run;
    }
    HandlerRunner runner(station, run, incoming, secret);
    run.code = runner.Check(*handler);
    if (run.code != 0)
        return run;
    // The state file is written once for the whole run, not once per Set.
    SimStation::ChangeRun changes(station);
    runner.Run(handlers, key);
    // The code tells whether the changes were stored, not whether each Set succeeded; failed Sets
    // show only in their job lines.
    run.code = changes.Close();
    if (run.code != 0) {
        const std::string line = "changes not stored (failed " + std::to_string(run.code) + "), all undone";
        // The earlier job lines stay in the report even though their changes are undone, so this
        // last line is what tells the reader.
        run.jobs.push_back(line);
        station.Log("JobReport", line);
    }
    return run;
}
