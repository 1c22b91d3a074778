// Owners: who may tend the bot from IRC on each network, kept in that
// network's settings, and the commands they send.
#include "app/App.h"

#include "channels/OwnerList.h"
#include "network/Network.h"

namespace {

// Edits a network's owner list and takes in the commands that arrive from IRC. Edits are written
// to the network's settings, not to parts.owners. Requests enter at remoteCommand, which may first
// wait for an account lookup; both ways lead to runRemote, which hands the request, the owner list
// and a context for that network to m_remote.
const QString OwnerUsage =
    QStringLiteral("Usage: /owner add ACCOUNT | nick!user@host, /owner remove ACCOUNT | nick!user@host, /owner list");

QString Shown(const QString& entry) {
  static const QString account = QStringLiteral("account:");
  // "account:alice" is shown as "alice (services account)"; an entry without the prefix is shown
  // whole, as a mask.
  return entry.startsWith(account) ? entry.mid(account.size()) + QStringLiteral(" (services account)")
                                   : entry + QStringLiteral(" (mask)");
}

}  // namespace

NetworkParts* App::networkOf(const CommandContext& ctx) {
  // Matched by the session's address; a context whose session belongs to no network falls back to
  // the current one. ownerCommand dereferences the result, so m_current must be set.
  for (NetworkParts* parts : allNetworks())
    if (&parts->network.session() == ctx.session) return parts;
  return m_current;
}

void App::ownerCommand(const QString& rest, const CommandContext& ctx) {
  NetworkParts& parts = *networkOf(ctx);
  Settings& settings = *parts.settings;
  // A copy to change: the network's own list follows the settings.
  OwnerList owners = parts.owners;
  // The index counts in the trimmed text, so both cuts below trim again before using it. "add
  // alice" has its blank at 3, giving "add" and "alice".
  const qsizetype blank = rest.trimmed().indexOf(QLatin1Char(' '));
  const QString verb = (blank < 0 ? rest.trimmed() : rest.trimmed().left(blank)).toLower();
  const QString owner = blank < 0 ? QString() : rest.trimmed().mid(blank + 1).trimmed();
  const QString network = nameOf(parts);
  if (verb == QLatin1String("list") || verb.isEmpty()) {
    if (owners.isEmpty()) {
      ctx.say(QStringLiteral("No one may command the bot from IRC on %1.").arg(network));
      return;
    }
    ctx.say(QStringLiteral("Owners on %1:").arg(network));
    for (const QString& entry : owners.entries()) ctx.say(QStringLiteral("  ") + Shown(entry));
    return;
  }
  if (owner.isEmpty() || (verb != QLatin1String("add") && verb != QLatin1String("remove"))) {
    ctx.say(OwnerUsage);
    return;
  }
  QString why;
  // Adding and removing both use the normalized form, so an entry is looked for in the same form
  // in which it was stored.
  const QString entry = OwnerList::normalize(owner, &why);
  if (entry.isEmpty()) {
    ctx.say(QStringLiteral("Not an owner: %1.").arg(why));
    return;
  }
  if (verb == QLatin1String("add")) {
    owners.add(entry);
    settings.setOwners(owners.entries());
    // Shows the normalized entry, so the operator sees whether it was taken as an account or a
    // mask.
    ctx.say(QStringLiteral("%1 may command the bot from IRC on %2.").arg(Shown(entry), network));
  } else if (owners.remove(entry)) {
    settings.setOwners(owners.entries());
    ctx.say(QStringLiteral("%1 is no longer an owner on %2.").arg(Shown(entry), network));
  } else {
    ctx.say(QStringLiteral("%1 is not an owner on %2.").arg(Shown(entry), network));
  }
}

void App::remoteCommand(NetworkParts& parts, const RemoteRequest& request) {
  const OwnerList& owners = parts.owners;
  // With no owners nobody can be trusted, so no lookup is sent and no reply is given.
  if (owners.isEmpty()) return;
  Network& network = parts.network;
  // A server that tells no accounts by itself is asked; the command waits
  // for the answer, and goes unanswered when none comes.
  if (request.account.isEmpty() && owners.hasAccounts() && !network.tellsAccounts() &&
      RemoteCommands::addressed(request, network.session()) &&
      !owners.trusts(request.nick, request.user, request.host, QString(), network.support().caseMapping())) {
    // The answer comes later, so the request is captured by value; the copy inside is needed
    // because a captured value is const there.
    network.lookupAccount(request.nick, request.user, request.host, [this, &parts, request](const QString& account) {
      if (account.isEmpty()) return;
      RemoteRequest known = request;
      known.account = account;
      runRemote(parts, known);
    });
    return;
  }
  runRemote(parts, request);
}

void App::runRemote(NetworkParts& parts, const RemoteRequest& request) {
  // The list is read here, not captured with the request, so an owner removed while a lookup was
  // pending is already gone from it.
  const OwnerList& owners = parts.owners;
  CommandContext ctx{&parts.network.session(), &parts.network.channels(), 0, {}};
  ctx.files = &parts.chainFiles;
  ctx.bot = &parts.bot;
  m_remote.handle(request, owners, ctx, parts.network.pane());
}
