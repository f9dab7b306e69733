#pragma once
// The store's requests read off the forms the client posts: each field read and checked once,
// before the store runs. What can be refused from the form alone is refused here, in the order
// the endpoint has always checked it; what the store must look at first is passed on as a value.
#include "store/Requests.h"

#include <string>
#include <variant>

namespace server {

// The request, or the refusal to send at once.
template <class Request>
using FromForm = std::variant<Request, Reply>;

// A team registered, or checked before: `key` is where the calling screen shows a refusal.
FromForm<TeamEntry> ReadTeamEntry(const Form& f, const Caller& caller, const std::string& key);
// The same for a trial team, of one player.
FromForm<TeamEntry> ReadTrialTeamEntry(const Form& f, const Caller& caller, const std::string& key);
FromForm<LoginRequest> ReadLogin(const Form& f, const Caller& caller);
FromForm<LogoutRequest> ReadLogout(const Form& f, const Caller& caller);
FromForm<RosterCheck> ReadRosterCheck(const Form& f, const Caller& caller);
FromForm<PlayerEdit> ReadPlayerEdit(const Form& f, const Caller& caller);
FromForm<PlayerRemoval> ReadPlayerRemoval(const Form& f, const Caller& caller);
FromForm<TeamLevelQuery> ReadTeamLevelQuery(const Form& f, const Caller& caller);
FromForm<RiddleQuery> ReadRiddleQuery(const Form& f, const Caller& caller);
FromForm<LevelReport> ReadLevelReport(const Form& f, const Caller& caller);

}  // namespace server
