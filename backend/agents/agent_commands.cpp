/*
 * Offers the agent functions as commands that are called by name. Each entry joins a name, a
 * thread and a result type with a table that fills an argument struct and a function that does the
 * work. Detection and installation pass straight to detect_agent and install_agent, while an
 * answer goes to the AgentEvents object of the application state. The type description at the end
 * has to keep the same fields as to_json of AgentDetection.
 */
#include "agents/agent_commands.h"

#include "agents/agent_catalog.h"
#include "agents/agent_detection.h"
#include "agents/agent_events.h"
#include "app/task_output.h"
#include "common/errors.h"
#include "common/excerpt.h"

namespace kelvra {
namespace {

struct AgentArgs {
  std::string agent_type;
};

struct AnswerArgs {
  std::uint64_t request_id = 0;
  std::string decision;
};

constexpr auto Probe = CommandThread::Probe;

}  // namespace

CommandGroup agent_commands() {
  // One table serves both agent_detect and agent_install, so the two take the same agentType
  // argument.
  const std::vector<Arg<AgentArgs>> agent = {{"agentType", &AgentArgs::agent_type}};
  return {
      {
          command<AgentArgs>({"agent_detect", Probe, "AgentDetection"}, agent,
                             [](const AgentArgs& a) { return detect_agent(a.agent_type); }),
          command({"agent_detect_all", Probe, "AgentDetection[]"},
                  [] {
                    // The agents are probed one after another, so the waiting times add up. A
                    // missing agent still gets an entry, with installed set to false.
                    Json all = Json::array();
                    for (const std::string& id : detect_all_order()) {
                      all.push_back(detect_agent(id));
                    }
                    return all;
                  }),
          // Reports the installer's output as it arrives; cancelling ends its process group.
          command<AgentArgs>(
              {"agent_install", CommandThread::Task, "OperationResult", kOutputChunk}, agent,
              [](TaskControl& task, const AgentArgs& a) {
                return install_agent(a.agent_type, report_output(task));
              }),
          // The user's answer to an agent's permission question, for the hook that waits for it.
          command<AnswerArgs>(
              {"agent_event_answer", CommandThread::UI, "boolean"},
              {{"requestId", &AnswerArgs::request_id}, {"decision", &AnswerArgs::decision}},
              [](const CommandContext& ctx, const AnswerArgs& a) {
                // These are the two words answer_output accepts; for others the hook would print
                // nothing. The check comes first, so a wrong word is an error even when no events
                // object exists.
                if (a.decision != "allow" && a.decision != "deny") {
                  throw CommandError("Unknown decision: " + text_excerpt(a.decision));
                }
                AgentEvents* events = ctx.state.agent_events;
                // Without an events object the result is false and no error is raised.
                return events != nullptr && events->answer(a.request_id, a.decision);
              }),
      },
      {
          {"AgentDetection",
           {{"agentType", "string"},
            {"installed", "boolean"},
            {"version", "string?"},
            {"command", "string"},
            {"probeOutput", "string?"}}},
      },
  };
}

}  // namespace kelvra
