/*
 * Holds the console's HTML as Mustache templates and fills them from JSON. RenderTemplate finds a
 * template by name, ToNode turns the JSON context into mstch's nodes, and mstch fills in values,
 * sections and partials; RenderPage does this twice, first for the page and then for the frame
 * around it. Values in double braces are escaped while rendering, and those in triple braces go in
 * as they are, so whoever supplies them must have escaped them. The stylesheet and the board's
 * script bypass mstch and are handed out as plain text.
 */
#include "console/Templates.h"

#include "store/Text.h"

#include <mstch/mstch.hpp>

#include <map>
#include <mutex>

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// A field with its value and, beside it, why it was refused.
const char* fieldPartial = R"({{#f}}<p class="field{{#error}} bad{{/error}}"><label for="{{id}}">{{label}}</label>
{{#area}}<textarea id="{{id}}" name="{{id}}" rows="{{rows}}"{{#required}} required{{/required}}{{#max}} maxlength="{{max}}"{{/max}}>{{value}}</textarea>{{/area}}{{^area}}<input id="{{id}}" name="{{id}}" type="{{type}}" value="{{value}}"{{#required}} required{{/required}}{{#max}} maxlength="{{max}}"{{/max}}{{#placeholder}} placeholder="{{placeholder}}"{{/placeholder}}{{#accept}} accept="{{accept}}"{{/accept}}{{#inputmode}} inputmode="{{inputmode}}"{{/inputmode}}{{#min}} min="{{min}}"{{/min}}{{#maxn}} max="{{maxn}}"{{/maxn}} autocomplete="{{autocomplete}}">{{/area}}
{{#error}}<span class="why" id="{{id}}-why">{{error}}</span>{{/error}}{{#hint}}<span class="hint">{{hint}}</span>{{/hint}}</p>{{/f}})";

// The token is read as csrf from the context in which the partial stands. Mustache searches from
// the innermost object outwards, so a form inside a list, such as the team page's members, still
// finds the page's single token. The frame has a sign-out form of its own, so a context given to
// RenderPage needs csrf even when the page itself has no form.
const char* csrfPartial = R"(<input type="hidden" name="csrf" value="{{csrf}}">)";

// The body stands in triple braces because RenderPage has rendered it already; with double braces
// its markup would show as text. The other names come from the same context as the page's own, so
// title is both the window's title and the heading, and refresh on the board is both the reload
// time here and the number in the board's text. The reload sits in noscript, which leaves updating
// to the script where scripts run. That script is deferred, so the elements it looks up by id
// exist when it starts.
const char* framePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}} · {{eventName}} console</title><link rel="stylesheet" href="/console/console.css">{{#refresh}}<noscript><meta http-equiv="refresh" content="{{refresh}}"></noscript>{{/refresh}}{{#script}}<script src="{{script}}" defer></script>{{/script}}</head>
<body><header><a class="brand" href="/console/">{{eventName}}</a>
<nav>{{#nav}}<a href="{{href}}"{{#current}} aria-current="page"{{/current}}>{{label}}</a>{{/nav}}</nav>
<form method="post" action="/console/signout" class="who">{{> csrf}}<span>{{who}} ({{role}})</span> <button>Sign out</button></form></header>
<main><h1>{{title}}</h1>{{#flash}}<p class="flash" role="status">{{flash}}</p>{{/flash}}{{#problem}}<p class="problem" role="alert">{{problem}}</p>{{/problem}}
{{{body}}}</main></body></html>
)";

// A complete document with its own head and body, so it is for RenderTemplate; through RenderPage
// it would land inside the frame's main element. Entries of fields must wrap their values in an
// object named f, because the field partial opens with that section. There, id serves as the
// element's id, its form name and the label's target, area chooses a textarea instead of an input,
// max is the length limit, and maxn is the largest number allowed.
const char* signinPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in · organiser's console</title><link rel="stylesheet" href="/console/console.css"></head>
<body class="narrow"><main><h1>Organiser's console</h1>
{{#problem}}<p class="problem" role="alert">{{problem}}</p>{{/problem}}
<form method="post" action="/console/signin">{{> csrf}}
{{#fields}}{{> field}}{{/fields}}
<p><button class="main">Sign in</button></p></form>
<p class="hint">Accounts are made by an organiser on the Organisers page; the first with <code>huntserver add-organiser NAME</code>.</p></main></body></html>
)";

// The facts come from the context as pairs of label and value; the links and their wording are
// fixed text. The range "4 to 10" is written out here as well, so a change to the riddles' levels
// has to be made here by hand.
const char* homePage = R"(<dl class="facts">{{#facts}}<dt>{{label}}</dt><dd>{{value}}</dd>{{/facts}}</dl>
<ul class="steps">
<li><a href="/console/event">The event</a>: name, windows, clock, contact.</li>
<li><a href="/console/riddles">Riddles</a> of levels 4 to 10, and the <a href="/console/sheet">printed sheet</a> of their QR codes.</li>
<li><a href="/console/teams">Teams and players</a>, and <a href="/console/import">import from CSV</a>.</li>
<li><a href="/console/audit">Audit log</a>: every change, by whom.</li>
<li>Download as CSV: <a href="/console/exports/teams.csv">teams and players</a>, <a href="/console/exports/reports.csv">every level report</a>, <a href="/console/exports/audit.csv">the audit log</a>.</li></ul>
)";

// canEdit chooses between the form and a plain list, and both are fed by the same fields: the list
// opens f itself to reach label and value. Each pair of radio buttons hangs on one boolean, used
// plainly for one button and inverted for the other, so exactly one is checked. Of live, frozen
// and hidden one should be true: the sentence shows the mode in force and the buttons offer the
// modes that are not. freezeAt is a value and a test at once, and when it is empty the line and
// the cancel button go away.
const char* eventPage = R"({{#canEdit}}<form method="post" action="/console/event" class="grid">{{> csrf}}
{{#fields}}{{> field}}{{/fields}}
<fieldset class="field{{#clockError}} bad{{/clockError}}"><legend>Clock</legend>
<label><input type="radio" name="clockMode" value="real"{{#clockReal}} checked{{/clockReal}}> Real time (Asia/Kolkata)</label>
<label><input type="radio" name="clockMode" value="set"{{^clockReal}} checked{{/clockReal}}> Starts at</label>
<input name="clock" id="clock" value="{{clockValue}}" placeholder="2022-12-18 12:30:00" maxlength="19" autocomplete="off">
{{#clockError}}<span class="why" id="clock-why">{{clockError}}</span>{{/clockError}}
<span class="hint">The time the service's clock starts at when it next starts, then runs on in real time (like <code>huntserver set-clock</code>). Now: {{clockNow}}.</span></fieldset>
<fieldset class="field{{#trialError}} bad{{/trialError}}"><legend>Trial play</legend>
<label><input type="radio" name="trialPlay" value="on"{{#trialOn}} checked{{/trialOn}}> On</label>
<label><input type="radio" name="trialPlay" value="off"{{^trialOn}} checked{{/trialOn}}> Off</label>
{{#trialError}}<span class="why" id="trialPlay-why">{{trialError}}</span>{{/trialError}}
<span class="hint">One-player trial teams sign in and play practice riddles only, off the leaderboard (like <code>huntserver trial-play</code>).</span></fieldset>
<p><button class="main">Save the event</button></p></form>{{/canEdit}}
{{^canEdit}}<dl class="facts">{{#fields}}{{#f}}<dt>{{label}}</dt><dd>{{value}}</dd>{{/f}}{{/fields}}<dt>Clock</dt><dd>{{clockText}}</dd><dt>Trial play</dt><dd>{{#trialOn}}on{{/trialOn}}{{^trialOn}}off{{/trialOn}}</dd></dl>{{/canEdit}}
{{#reveal}}<h2 id="leaderboard">The public leaderboard</h2>
<p>{{#live}}Live: players see the standings as the teams report.{{/live}}{{#frozen}}Frozen since {{at}}: players see the standings of that moment and a note.{{/frozen}}{{#hidden}}Hidden since {{at}}: players see only a note.{{/hidden}}</p>
{{#canEdit}}<div class="actions">{{^frozen}}<form method="post" action="/console/event/leaderboard">{{> csrf}}<input type="hidden" name="mode" value="frozen"><button>Freeze it now…</button></form>{{/frozen}}
{{^hidden}}<form method="post" action="/console/event/leaderboard">{{> csrf}}<input type="hidden" name="mode" value="hidden"><button>Hide it…</button></form>{{/hidden}}
{{^live}}<form method="post" action="/console/event/leaderboard">{{> csrf}}<input type="hidden" name="mode" value="live"><button class="main">Show the live standings (the award)…</button></form>{{/live}}</div>{{/canEdit}}
{{#freezeAt}}<p id="freeze-at">Freezes at {{freezeAt}} by the event's clock.</p>{{/freezeAt}}
{{#canEdit}}<form method="post" action="/console/event/leaderboard/freeze-at" class="grid">{{> csrf}}<p class="field"><label for="freezeAt">Freeze at</label>
<input id="freezeAt" name="freezeAt" value="{{freezeAt}}" placeholder="2022-12-18 16:00" maxlength="19" autocomplete="off"><span class="hint">From this time by the event's clock, players see the standings of that moment with a note; reports still count.</span></p>
<p><button>Set the freeze</button></p></form>
{{#freezeAt}}<form method="post" action="/console/event/leaderboard/freeze-at">{{> csrf}}<input type="hidden" name="cancel" value="1"><button>Cancel the freeze at {{freezeAt}}</button></form>{{/freezeAt}}{{/canEdit}}{{/reveal}}
{{#canEdit}}<form method="post" action="/console/event/announcement" class="grid">{{> csrf}}<p class="field"><label for="announcement">Announcement to everyone</label>
<input id="announcement" name="announcement" value="{{announcement}}" maxlength="200" autocomplete="off"><span class="hint">A banner on the leaderboard page players keep open; empty: none.</span></p>
<p><button>Put it on the leaderboard</button></p></form>{{/canEdit}}
{{> limits}}
<h2>Set when the service starts</h2>
<dl class="facts">{{#fixed}}<dt>{{label}}</dt><dd><strong>{{value}}</strong> <span class="hint">{{what}}</span></dd>{{/fixed}}</dl>
)";

// The request limits in force, changed without a restart.
const char* limitsPartial = R"({{#limits}}<h2 id="limits">Request limits</h2>
<p class="hint">In force now, {{#kept}}as organisers set them here{{/kept}}{{^kept}}as the service was started{{/kept}}. A change here applies from the next request, without a restart, and stays when the service starts again.</p>
{{#canEdit}}<form method="post" action="/console/event/limits" class="grid">{{> csrf}}
{{#limitFields}}{{> field}}{{/limitFields}}
<p><button class="main">Put the limits in force</button></p></form>
{{#kept}}<form method="post" action="/console/event/limits">{{> csrf}}<input type="hidden" name="start" value="1"><button>Back to the limits the service was started with</button></form>{{/kept}}{{/canEdit}}
{{^canEdit}}<dl class="facts">{{#limitFields}}{{#f}}<dt>{{label}}</dt><dd>{{value}}</dd>{{/f}}{{/limitFields}}</dl>{{/canEdit}}{{/limits}})";

// Two lists are nested: each level has its own riddles, and the note for an empty list appears per
// level. The level's select is written out with its own levelError because the field partial draws
// only inputs and textareas. The form is multipart since the usual form encoding would send just
// the name of a chosen file, not its content. Sending it leads to a preview of the card; saving is
// a separate form on the preview page.
const char* riddlesPage = R"({{#levels}}<section class="level"><h2>Level {{level}}</h2>
{{#riddles}}<article class="riddle"><a href="/console/riddles/{{id}}/card.png"><img src="/console/riddles/{{id}}/card.png" alt="Card of riddle {{id}}" width="90" height="120"></a>
<div><p>{{question}}</p><p class="code">Code <strong>{{answer}}</strong> · QR <code>{{qr}}</code> · check digit {{check}}</p>{{#hint}}<p class="hint">Hint: {{hint}}</p>{{/hint}}
{{#canEdit}}<form method="post" action="/console/riddles/{{id}}/remove">{{> csrf}}<button class="danger">Remove…</button></form>{{/canEdit}}</div></article>{{/riddles}}
{{^riddles}}<p class="hint">No riddle yet: teams at this level are told "No riddle for this level yet."</p>{{/riddles}}</section>{{/levels}}
{{#canEdit}}<h2 id="add">Add a riddle</h2>
<form method="post" action="/console/riddles" enctype="multipart/form-data" class="grid">{{> csrf}}
<p class="field{{#levelError}} bad{{/levelError}}"><label for="level">Level</label><select id="level" name="level">{{#levelChoices}}<option value="{{n}}"{{#selected}} selected{{/selected}}>{{n}}</option>{{/levelChoices}}</select>
{{#levelError}}<span class="why">{{levelError}}</span>{{/levelError}}</p>
{{#fields}}{{> field}}{{/fields}}
<p><button class="main">Preview the card</button></p></form>{{/canEdit}}
)";

// The save form carries the draft's key and not the question or the answer, so the handler has to
// find the riddle by that key, and what is saved cannot differ from the preview through edited
// form values. The picture is fetched by the same key, so the draft must outlive this response.
// Discard is a plain link back to the riddles: it sends nothing about the draft, which stays until
// something else removes it.
const char* riddlePreviewPage = R"(<div class="preview"><div class="phone"><img src="/console/drafts/{{draft}}.png" alt="The card as the phone shows it" width="300" height="400"></div>
<div><dl class="facts"><dt>Level</dt><dd>{{level}}</dd><dt>Question</dt><dd>{{question}}</dd>{{#hint}}<dt>Hint line</dt><dd>{{hint}}</dd>{{/hint}}
<dt>Answer code</dt><dd class="big" id="answer">{{answer}}</dd></dl>
<p>Check the code once more: it is printed under the QR code and typed by the teams. {{#generated}}It was generated.{{/generated}}</p>
<form method="post" action="/console/riddles/save">{{> csrf}}<input type="hidden" name="draft" value="{{draft}}">
<button class="main">Save the riddle</button> <a href="/console/riddles">Discard</a></form></div></div>
)";

// The check digit is printed as it comes from the context; the rule in the last paragraph is
// wording for helpers and computes nothing, so it has to be changed together with the code that
// works the digit out. The rows follow the order of the list given. With no riddles the table's
// head still stands and the note below it says so.
const char* sheetPage = R"(<p><a class="button main" href="/console/sheet.pdf">The sheet as PDF</a> (one page a riddle, A4)</p>
<table><thead><tr><th>Level</th><th>Riddle</th><th>QR payload</th><th>Check digit</th><th>Hint</th><th>PNG</th></tr></thead><tbody>
{{#riddles}}<tr><td>{{level}}</td><td>{{id}}</td><td><code>{{qr}}</code></td><td>{{check}}</td><td>{{hint}}</td><td><a href="/console/sheet/{{id}}.png">{{id}}.png</a></td></tr>{{/riddles}}
</tbody></table>{{^riddles}}<p class="hint">No riddles yet.</p>{{/riddles}}
<p class="hint">A helper asked about a code reads out its check digit: the sum of each character's value (digits 0 to 9, A to Z 10 to 35) times its place, modulo 10.</p>
)";

// The search is a GET form: the text stays in the address, so a reload repeats the search, and no
// csrf field is needed as nothing is changed. q fills the box again and also serves as a test,
// adding "found" to the count when a search was made. The count reaches mstch as text, so no match
// reads "0 teams found." and not a blank.
const char* teamsPage = R"(<form method="get" action="/console/teams" class="search"><label for="q">Search</label> <input id="q" name="q" type="search" value="{{q}}" placeholder="team, player or phone" maxlength="60"> <button>Find</button></form>
<p class="hint">{{count}} teams{{#q}} found{{/q}}.</p>
<div class="scroll"><table><thead><tr><th>Team</th><th>Captain</th><th>Players</th><th>Level</th><th>Last report</th><th>Trial</th></tr></thead><tbody>
{{#teams}}<tr><td><a href="/console/teams/{{id}}">{{name}}</a></td><td>{{captain}}</td><td>{{players}}</td><td>{{level}}</td><td>{{lastReport}}</td><td>{{#trial}}trial{{/trial}}</td></tr>{{/teams}}
</tbody></table></div>
)";

// Inside members, id is the player's; outside that list it is the team's, and the forms' addresses
// depend on this. A member given without an id would silently take the team's, since a missing
// name is looked up in the enclosing object. Setting the level and clearing a lock-out stand
// outside canEdit, matching what the organisers page says a helper may change. hasLevels wraps the
// whole table because a section over levels itself would repeat the head for every row. The mark
// form sends the wanted state, 0 or 1, so sending it twice does not flip it back.
const char* teamPage = R"(<dl class="facts"><dt>Level</dt><dd id="current-level">{{level}}</dd><dt>Last report</dt><dd>{{lastReport}}</dd><dt>Kind</dt><dd>{{kind}}</dd></dl>
<h2>Players</h2><div class="scroll"><table><thead><tr><th>Slot</th><th>Name</th><th>Phone</th><th>Password</th><th>Signed in</th><th>Sessions</th><th>Last sign-in</th><th></th></tr></thead><tbody>
{{#members}}<tr><td>{{slot}}{{#captain}} (captain){{/captain}}{{#invited}} (invited){{/invited}}</td><td>{{name}}</td><td>{{phone}}</td><td>{{password}}</td><td>{{signedIn}}</td><td>{{sessions}}</td><td>{{lastLogin}}</td>
<td class="actions">{{#canEdit}}{{^invited}}<form method="post" action="/console/players/{{id}}/release">{{> csrf}}<button>Release…</button></form>{{/invited}}
<form method="post" action="/console/players/{{id}}/link">{{> csrf}}<button>Password link…</button></form>
{{/canEdit}}
<form method="post" action="/console/players/{{id}}/lockout">{{> csrf}}<button>Clear lock-out…</button></form></td></tr>{{/members}}
</tbody></table></div>{{#hasInvited}}
<p class="hint">An invited player has an account of their own; they join this team at their next sign-in, unless another team they were invited to comes first. The captain frees the slot by changing that player.</p>{{/hasInvited}}
<h2>Levels reported</h2>{{#hasLevels}}<table><thead><tr><th>Level</th><th>Reported</th></tr></thead><tbody>{{#levels}}<tr><td>{{level}}</td><td>{{at}}</td></tr>{{/levels}}</tbody></table>{{/hasLevels}}{{^levels}}<p class="hint">None yet.</p>{{/levels}}
<h2>Set the level</h2><form method="post" action="/console/teams/{{id}}/level" class="inline">{{> csrf}}
{{#fields}}{{> field}}{{/fields}}<button>Set…</button></form>
{{#canEdit}}<h2>Message to the team</h2><form method="post" action="/console/teams/{{id}}/message" class="inline">{{> csrf}}<p class="field"><label for="message">Shown to this team only</label><input id="message" name="message" value="{{message}}" maxlength="200" autocomplete="off"><span class="hint">A banner on the leaderboard page where the team's players are signed in (the app's page in a browser); empty: none. Kept in the audit log.</span></p><button>Send to the team</button></form>
<h2>Mark</h2><form method="post" action="/console/teams/{{id}}/mark">{{> csrf}}<input type="hidden" name="back" value="team"><input type="hidden" name="marked" value="{{#marked}}0{{/marked}}{{^marked}}1{{/marked}}"><button>{{#marked}}Unmark the team{{/marked}}{{^marked}}Mark the team{{/marked}}</button> <span class="hint">{{#marked}}Marked: its reports are on <a href="/console/review">what looks wrong</a>.{{/marked}}{{^marked}}A marked team's reports are all on <a href="/console/review">what looks wrong</a>.{{/marked}}</span></form>
<h2>Remove</h2><form method="post" action="/console/teams/{{id}}/remove">{{> csrf}}<button class="danger">Remove the team…</button></form>{{/canEdit}}
<h2>Changes</h2>{{> auditTable}}
)";

// Shared by the team page and the audit page, both of which must therefore supply lines with the
// same six names. The rows are printed in the order given. A name missing from a line would be
// taken from the page around it, so leave a value empty and do not omit it.
const char* auditTablePartial = R"(<div class="scroll"><table class="audit"><thead><tr><th>When</th><th>Who</th><th>What</th><th>Of</th><th>Before</th><th>After</th></tr></thead><tbody>
{{#lines}}<tr><td>{{at}}</td><td>{{who}}</td><td>{{action}}</td><td>{{subject}}</td><td>{{before}}</td><td>{{after}}</td></tr>{{/lines}}
</tbody></table></div>{{^lines}}<p class="hint">Nothing yet.</p>{{/lines}})";

// Sorts and limits nothing itself: the caller must pass lines newest first, and a count that
// agrees with their number, for the sentence to be true.
const char* auditPage = R"(<p class="hint">The newest {{count}} changes, newest first. <a href="/console/exports/audit.csv">All of them as CSV</a>.</p>{{> auditTable}})";

// One page for the questions asked before a change. The form goes to action with confirm set to 1,
// which lets the handler tell the answer from the first request, and hidden repeats whatever
// values that request needs again. A detail is a plain text, printed by the dot, which stands for
// the list's current item. hasDetails keeps the list element out when there are no details and
// stops it from being repeated for each. kind becomes the button's class, so it should be one the
// stylesheet knows, such as main or danger.
const char* confirmPage = R"(<p class="question">{{question}}</p>{{#hasDetails}}<ul>{{#details}}<li>{{.}}</li>{{/details}}</ul>{{/hasDetails}}
<form method="post" action="{{action}}">{{> csrf}}<input type="hidden" name="confirm" value="1">{{#hidden}}<input type="hidden" name="{{name}}" value="{{value}}">{{/hidden}}
<button class="{{kind}}">{{button}}</button> <a href="{{back}}">Cancel</a></form>
)";


// The rules in the first paragraph repeat what PlanImport checks: the order team, name, phone,
// email, lines of a team together, 2 to 5 players, and a first line skipped when its first cell is
// "team". Change both together. The page is used twice: at first with the form alone, and after a
// check with checked set, which adds the table of lines. The import button appears with ok and
// sends just the draft's key, so the handler must find the checked lines by it and does not
// receive them again from the browser.
const char* importPage = R"(<p>One line a player: <code>team,name,phone,email</code> (email may be left out). A team's lines stand together; its first line is its captain; a team has 2 to 5 players. A first line naming the columns is skipped. Nothing is written unless every line is right.</p>
<form method="post" action="/console/import" enctype="multipart/form-data" class="grid">{{> csrf}}
{{#fields}}{{> field}}{{/fields}}<p><button class="main">Check the lines</button></p></form>
{{#checked}}<h2>{{summary}}</h2><div class="scroll"><table class="import"><thead><tr><th>Line</th><th>Team</th><th>Name</th><th>Phone</th><th>Email</th><th>Problem</th></tr></thead><tbody>
{{#rows}}<tr class="{{#error}}bad{{/error}}"><td>{{line}}</td><td>{{team}}</td><td>{{name}}</td><td>{{phone}}</td><td>{{email}}</td><td class="why">{{error}}</td></tr>{{/rows}}
</tbody></table></div>
{{#ok}}<form method="post" action="/console/import/save">{{> csrf}}<input type="hidden" name="draft" value="{{draft}}"><button class="main">Import {{teams}} teams and {{players}} players</button></form>{{/ok}}{{/checked}}
)";

// other is the role a person does not have; it is both the value sent and the word on the button,
// so it must be spelled as the handler expects it. In the form for a new person the helper's
// button is checked unless roleOrganiser is true, which makes the role with fewer rights the
// default. roleError is handled here because the field partial has no radio buttons. The sentence
// on what a helper may change has to agree with the forms that other pages show without canEdit.
const char* organisersPage = R"(<div class="scroll"><table><thead><tr><th>Name</th><th>Role</th><th></th></tr></thead><tbody>{{#organisers}}<tr><td>{{name}}{{#you}} (you){{/you}}{{#waiting}} <span class="hint">(first password not set yet)</span>{{/waiting}}</td><td>{{role}}</td>
<td class="actions">{{#canEdit}}<form method="post" action="/console/organisers/{{id}}/role">{{> csrf}}<input type="hidden" name="role" value="{{other}}"><button>Make {{other}}…</button></form>
<form method="post" action="/console/organisers/{{id}}/remove">{{> csrf}}<button class="danger">Remove…</button></form>{{/canEdit}}</td></tr>{{/organisers}}</tbody></table></div>
<p class="hint">An organiser changes everything; a helper sees everything and changes only a team's level and a player's sign-in lock-out. The first organiser is made on the server: <code>huntserver add-organiser NAME</code>, the password on standard input.</p>
{{#canEdit}}<h2>Add an organiser or helper</h2><form method="post" action="/console/organisers" class="grid">{{> csrf}}
{{#fields}}{{> field}}{{/fields}}
<fieldset class="field{{#roleError}} bad{{/roleError}}"><legend>Role</legend>
<label><input type="radio" name="role" value="helper"{{^roleOrganiser}} checked{{/roleOrganiser}}> Helper: sees everything, changes levels and lock-outs</label>
<label><input type="radio" name="role" value="organiser"{{#roleOrganiser}} checked{{/roleOrganiser}}> Organiser: changes everything</label>
{{#roleError}}<span class="why" id="role-why">{{roleError}}</span>{{/roleError}}</fieldset>
<p><button class="main">Add and make their link</button></p>
<p class="hint">They set their first password through a one-time link shown to you once; you never see it.</p></form>{{/canEdit}}
)";

// The link is printed as text in a code element and not as an anchor, so the organiser copies it
// and does not open it by a click. It is a long unbroken text, and the stylesheet's rule for code
// inside the link class lets it break anywhere. The hours come from the context, so the sentence
// follows the lifetime the caller states.
const char* organiserLinkPage = R"(<p>{{name}} is added as {{role}}. Give them this link by a way only they read: it sets their first password once and is good for {{hours}} hours. It is shown only now; the password itself is never shown here.</p>
<p class="link"><code id="link">{{link}}</code></p><p><a href="/console/organisers">Back to the organisers</a></p>
)";

// A new organiser's first password, from their one-time link: no session, no script.
const char* welcomePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title><link rel="stylesheet" href="/console/console.css"></head>
<body class="narrow"><main><h1>{{title}}</h1>{{#message}}<p>{{message}}</p>{{/message}}{{#problem}}<p class="problem" role="alert">{{problem}}</p>{{/problem}}
{{#signin}}<p><a class="button main" href="/console/signin">Sign in</a></p>{{/signin}}
{{#form}}<form method="post" action="/console/welcome"><input type="hidden" name="t" value="{{token}}">
<p class="field"><label for="password">Password (10 to 256 characters)</label><input id="password" name="password" type="password" autocomplete="new-password" required minlength="10" maxlength="256"></p>
<p class="field"><label for="again">The same once more</label><input id="again" name="again" type="password" autocomplete="new-password" required></p>
<p><button class="main">Set the password</button></p></form>{{/form}}</main></body></html>
)";

// The counterpart for a player who already has an account, which is why it names the phone too and
// warns that an older link stops working. That warning is fixed wording and holds as long as
// making a new link cancels the one before. back is given by the caller because the way back leads
// to a particular team.
const char* linkPage = R"(<p>Give this link to {{name}} ({{phone}}) by a way only they read. It sets a new password once and is good for {{hours}} hours; an older link of theirs no longer works. The password itself is never shown here.</p>
<p class="link"><code id="link">{{link}}</code></p><p><a href="{{back}}">Back to the team</a></p>
)";

// On the service's own address, for the player: no console frame, no script.
const char* resetPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title><style>body{font:17px/1.5 system-ui,sans-serif;max-width:26em;margin:2em auto;padding:0 1em}
input{display:block;width:100%;box-sizing:border-box;font:inherit;padding:.5em;margin:.2em 0 .8em}button{font:inherit;padding:.5em 1.2em}.why{color:#a00}</style></head>
<body><h1>{{title}}</h1>{{#message}}<p>{{message}}</p>{{/message}}{{#problem}}<p class="why" role="alert">{{problem}}</p>{{/problem}}
{{#form}}<form method="post" action="{{action}}"><input type="hidden" name="t" value="{{token}}">
<label for="password">New password (6 to 256 characters)</label><input id="password" name="password" type="password" autocomplete="new-password" required minlength="6" maxlength="256">
<label for="again">The same once more</label><input id="again" name="again" type="password" autocomplete="new-password" required>
<button>Set the password</button></form>{{/form}}</body></html>
)";

// A complete document like the sign-in page, for a single message outside the frame. The
// stylesheet's address comes from the context and is not fixed to the console's, so the page can
// be used under another address too. Without back no link is shown.
const char* messagePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title><link rel="stylesheet" href="{{css}}"></head>
<body class="narrow"><main><h1>{{title}}</h1><p>{{message}}</p>{{#back}}<p><a href="{{back}}">Back</a></p>{{/back}}</main></body></html>
)";

// The rows are built once for every viewer (escaped there) and put in as they are.
const char* boardPage = R"(<form method="get" action="/console/board" class="search">
<label><input type="checkbox" name="trial" value="1"{{#withTrial}} checked{{/withTrial}}> Trial teams too</label>
<label><input type="checkbox" name="flagged" value="1"{{#onlyFlagged}} checked{{/onlyFlagged}}> Only flagged teams (marked, or a report faster than the plausible pace)</label> <button>Show</button></form>
<p class="hint">Built <span data-build="{{build}}" id="board-built">{{builtAt}}</span>; <span id="board-how">this page loads itself again every {{refresh}} seconds</span>. Colour: on the level under 15 min, 15 to 30, 30 to 60, over an hour; green: finished. A time is when the level was reported.</p>
<div class="scroll"><table class="board"><thead><tr><th>Team</th>{{#levels}}<th>{{.}}</th>{{/levels}}<th>Now</th></tr></thead>
<tbody id="board-rows">{{{rows}}}</tbody></table></div><p class="hint" id="board-none"{{#count}} hidden{{/count}}>No team to show.</p>
)";

// level has two meanings here: in the heading it is the team's present level, while inside reports
// and history it is that of the report, because the inner object is searched first. The button to
// set a team back posts to the same address as the form on the team page, with the report's level
// filled in. hasReports keeps the table's head from being repeated or shown alone. The limit for
// "too fast" appears in the first sentence as under, and the form at the end, which changes it, is
// drawn from fields.
const char* reviewPage = R"(<p class="hint">Reports sooner than {{under}} s after the team's level before (level 3: after the event's start), and every report of a marked team, while they stand. Setting a team back to a level undoes its reports from that level on; the change is logged.</p>
{{#teams}}<section class="review"><h2><a href="/console/teams/{{id}}">{{name}}</a>{{#marked}} <span class="tag flag">marked</span>{{/marked}} <span class="hint">now at level {{level}}</span></h2>
{{#hasReports}}<table><thead><tr><th>Level</th><th>Reported</th><th>After</th><th></th></tr></thead><tbody>
{{#reports}}<tr><td>{{level}}</td><td>{{at}}</td><td>{{took}}{{#fast}} <span class="tag flag">too fast</span>{{/fast}}</td><td><form method="post" action="/console/teams/{{id}}/level">{{> csrf}}<input type="hidden" name="level" value="{{level}}"><button>Set back to level {{level}}…</button></form></td></tr>{{/reports}}
</tbody></table>{{/hasReports}}
<p class="hint">Reported: {{#history}}<span class="step">level {{level}} at {{at}}</span> {{/history}}{{^history}}nothing yet{{/history}}</p>
{{#canEdit}}<form method="post" action="/console/teams/{{id}}/mark">{{> csrf}}<input type="hidden" name="marked" value="{{#marked}}0{{/marked}}{{^marked}}1{{/marked}}"><button>{{#marked}}Unmark the team{{/marked}}{{^marked}}Mark the team{{/marked}}</button></form>{{/canEdit}}</section>{{/teams}}
{{^teams}}<p>Nothing looks wrong.</p>{{/teams}}
{{#canEdit}}<h2>Too fast</h2><form method="post" action="/console/review/under" class="inline">{{> csrf}}{{#fields}}{{> field}}{{/fields}}<button>Save</button></form>{{/canEdit}}
)";

// The plots are SVG the console drew and escaped itself.
const char* resultsPage = R"(<p>{{teams}} teams played; {{finished}} finished. Download as CSV: <a href="/console/exports/teams.csv">teams and players</a>, <a href="/console/exports/reports.csv">every level report</a>, <a href="/console/exports/audit.csv">the audit log</a>.</p>
<h2>Teams still playing</h2><div class="scroll">{{{playing}}}</div>
<h2>Time per level</h2><div class="scroll">{{{levels}}}</div>
<h2>Finish order</h2><div class="scroll">{{{finish}}}</div>
)";

// The live board's own script (the console allows scripts from itself only): each new board is
// pushed as it is built; where the push cannot be had it asks every 2 seconds.
const char* boardScript = R"js((function () {
  'use strict';
  var rows = document.getElementById('board-rows');
  var built = document.getElementById('board-built');
  var how = document.getElementById('board-how');
  var none = document.getElementById('board-none');
  if (!rows || !built) return;
  var query = location.search;
  function draw(text) {
    var d = JSON.parse(text);
    if (Number(d.build) < Number(built.dataset.build)) return;
    rows.innerHTML = d.rows;  // rendered and escaped by the console
    built.textContent = d.builtAt;
    built.dataset.build = String(d.build);
    if (none) none.hidden = d.count > 0;
  }
  var polling = null;
  function poll() {
    fetch('/console/board/rows' + query, {credentials: 'same-origin', cache: 'no-store', redirect: 'manual'})
      .then(function (r) { if (!r.ok) throw new Error(String(r.status)); return r.text(); })
      .then(draw)
      .catch(function () { location.reload(); });  // signed out: the console says so
  }
  function fallBack() {
    if (polling) return;
    how.textContent = 'it is asked for every 2 seconds';
    polling = setInterval(poll, 2000);
  }
  if (!window.EventSource) return fallBack();
  var source = new EventSource('/console/board/events' + query);
  source.onopen = function () { how.textContent = 'it comes as it changes'; };
  source.onmessage = function (e) { try { draw(e.data); } catch (x) {} };
  source.onerror = function () {
    // EventSource tries again by itself after a dropped line; a refusal closes it.
    if (source.readyState === EventSource.CLOSED) fallBack();
  };
})();
)js";

// Serves two purposes in RenderTemplate: it gives the text of the page asked for, and it is handed
// to mstch whole so that partials can be found in it.
const std::map<std::string, std::string>& Templates() {
  // Built on the first call and constant afterwards; the language makes that first build safe
  // between threads, so requests can read the map without a lock. The keys field, csrf, auditTable
  // and limits are also the names in the partial tags, so renaming one means changing the
  // templates that use it. A new template has to be entered here before it can be rendered. The
  // entries signin, welcome, reset and message are whole documents, and frame is the one that
  // takes a body.
  static const std::map<std::string, std::string> all = {
      {"field", fieldPartial},      {"csrf", csrfPartial},
      {"frame", framePage},         {"signin", signinPage},
      {"home", homePage},           {"event", eventPage},
      {"riddles", riddlesPage},     {"riddlePreview", riddlePreviewPage},
      {"sheet", sheetPage},         {"teams", teamsPage},
      {"team", teamPage},           {"auditTable", auditTablePartial},
      {"audit", auditPage},         {"confirm", confirmPage},
      {"import", importPage},
      {"organisers", organisersPage}, {"message", messagePage},
      {"link", linkPage},             {"reset", resetPage},
      {"organiserLink", organiserLinkPage}, {"welcome", welcomePage},
      {"board", boardPage},         {"limits", limitsPartial},
      {"review", reviewPage},       {"results", resultsPage}};
  return all;
}

// Numbers become texts, so that a 0 still shows ("{{#x}}" tests only booleans and lists).
mstch::node ToNode(const Json& j) {
  // Walks the JSON from the top down and copies it into mstch's own types, calling itself for the
  // members of objects and lists, so a context may be nested as deeply as a template needs.
  switch (j.type()) {
    case Json::value_t::object: {
      mstch::map m;
      // The order of the keys does not matter, as templates look values up by name.
      for (auto& [k, v] : j.items()) m.emplace(k, ToNode(v));
      return m;
    }
    case Json::value_t::array: {
      mstch::array a;
      // The order of a list is kept, and with it the order of the rows on the page. An empty list
      // stays an empty list, which skips the section and shows its inverted part, such as "No
      // riddles yet."
      for (auto& v : j) a.push_back(ToNode(v));
      return a;
    }
    // Texts are passed on unescaped, because the escaping happens when a double-braced value is
    // written out. A caller that escaped them beforehand would show the reader an ampersand code
    // in place of the character.
    case Json::value_t::string:
      return j.get<std::string>();
    // Booleans stay booleans so that sections can test them: false skips a section and shows its
    // inverted part.
    case Json::value_t::boolean:
      return j.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // dump() writes the number as JSON does, so 0 becomes "0" and 1.5 becomes "1.5".
      return j.dump();
    default:
      // Null ends up here and counts as false, so an optional part such as an error or a hint is
      // left out.
      return false;
  }
}

}  // namespace

// Returns the finished text of one template without the frame, for whole documents and for the
// body that RenderPage wraps. The name must be a key of Templates(): at() throws std::out_of_range
// for an unknown one, so a misspelt name fails at once and does not give an empty page.
std::string RenderTemplate(const std::string& name, const Json& context) {
  // mstch keeps its escape function in one setting for the whole process. The flag has it set
  // once, before the first rendering, and makes threads that arrive at the same time wait until it
  // is in place.
  static std::once_flag escaping;
  // Our escaping: the five characters that can end a text or an attribute value.
  std::call_once(escaping, [] { mstch::config::escape = [](const std::string& s) { return HtmlEscape(s); }; });
  return mstch::render(Templates().at(name), ToNode(context), Templates());
}

// Renders a page in two passes over one context, so the page and the frame see the same title,
// csrf and canEdit. The name must be that of a fragment and not of a whole document.
std::string RenderPage(const std::string& name, const Json& context) {
  // A copy, because the caller's context is constant and body has to be added; a body already in
  // the context is replaced.
  Json frame = context;
  // Rendered before the frame, since the frame takes the result as a value. mstch does not read
  // inserted values as templates, so braces typed by a user into a name or a question are not
  // expanded in the second pass.
  frame["body"] = RenderTemplate(name, context);
  return RenderTemplate("frame", frame);
}

// The script is tied to boardPage by the ids board-rows, board-built, board-how and board-none,
// and to the server by the members build, builtAt, rows and count of each message. It passes the
// page's query string on, so the filters chosen there hold for updates too. A message with a lower
// build than the one shown is dropped: with 12 on the page, 11 is ignored. While the browser is
// reconnecting by itself nothing is changed; polling starts when the event source is closed for
// good or missing.
const std::string& BoardScript() {
  // Copied into a string once, so callers get a reference that stays valid while the program runs
  // and no request copies the script.
  static const std::string script = boardScript;
  return script;
}

// The stylesheet that the frame and the narrow pages link to. It is not in Templates(), so its
// braces are left alone, even the doubled ones that close the media rule; moved into a template,
// it would have to keep clear of Mustache's tags.
const std::string& ConsoleCss() {
  // Class names are the contract with the markup. bad marks a refused field as well as a refused
  // line of an import, and narrow is set on the body of pages without the frame. fresh, slow,
  // stuck, lost and finished appear in none of the templates: they colour the board's rows, which
  // arrive ready built, so renaming one here means changing the code that builds those rows. The
  // plots' size rule likewise depends on the class plot that Results.cpp puts on its svg element.
  static const std::string css = R"(*{box-sizing:border-box}
body{margin:0;font:16px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:#1d1b16;background:#faf7f0}
header{display:flex;flex-wrap:wrap;gap:.4em 1em;align-items:center;padding:.5em 1em;background:#3b2a14;color:#fff}
header a{color:#fff}.brand{font-weight:700;text-decoration:none}
nav{display:flex;flex-wrap:wrap;gap:.2em .8em}nav a{text-decoration:none;padding:.2em 0}nav a[aria-current]{border-bottom:2px solid #e0892b}
.who{margin-left:auto;display:flex;gap:.5em;align-items:center;font-size:.9em}
main{padding:1em;max-width:70em;margin:0 auto}
table.board td,table.board th{padding:.2em .4em;font-size:.85em;white-space:nowrap}
table.board td.done{color:#3a3a3a}table.board td.now{font-weight:700}.tag{font-size:.75em;color:#6b5a3e}.tag.flag{color:#a3261b;font-weight:700}
tr.fresh th{background:#eef6e8}tr.slow th{background:#fff2c7}tr.stuck th{background:#ffd9a8}tr.lost th{background:#f6b3aa}
tr.fresh td.now{background:#eef6e8}tr.slow td.now{background:#fff2c7}tr.stuck td.now{background:#ffd9a8}tr.lost td.now{background:#f6b3aa}
tr.finished th,tr.finished td{background:#d6efd0}.narrow main{max-width:26em;margin-top:2em}
h1{font-size:1.5em;margin:.2em 0 .6em}h2{font-size:1.15em;margin:1.4em 0 .5em}
input,select,textarea,button,.button{font:inherit;padding:.45em .6em;border:1px solid #8a7a62;border-radius:.3em;background:#fff;color:inherit}
input,select,textarea{width:100%}input[type=radio],input[type=checkbox]{width:auto;flex:none}
button,.button{cursor:pointer;background:#efe6d4;text-decoration:none;display:inline-block}
.main{background:#7a4a1e;color:#fff;border-color:#7a4a1e}.danger{background:#a3261b;color:#fff;border-color:#a3261b}
.field{margin:.3em 0 .9em;display:flex;flex-direction:column;gap:.2em}fieldset.field{border:1px solid #d8ccb6;border-radius:.3em}
.field label{font-weight:600}fieldset.field label{font-weight:400}
.bad input,.bad textarea,.bad select{border-color:#a3261b;background:#fff4f2}
.why{color:#a3261b;font-size:.92em}.hint{color:#6b604f;font-size:.92em}
.flash{background:#e6f2e0;border-left:4px solid #3f7f2f;padding:.5em .8em}.problem{background:#fbe7e4;border-left:4px solid #a3261b;padding:.5em .8em}
.facts{display:grid;grid-template-columns:max-content 1fr;gap:.3em 1em}.facts dt{font-weight:600}.facts dd{margin:0}
.scroll{overflow-x:auto}table{border-collapse:collapse;width:100%;font-size:.95em}
th,td{text-align:left;padding:.35em .5em;border-bottom:1px solid #e2d8c6;vertical-align:top}tr.bad td{background:#fff4f2}
.actions form{display:inline-block;margin:.1em}.actions button{font-size:.85em;padding:.25em .5em}
.riddle{display:flex;gap:.8em;margin:.6em 0;padding:.6em;background:#fff;border:1px solid #e2d8c6;border-radius:.4em}
.riddle img{border-radius:.3em;flex:none}.riddle p{margin:.1em 0}.code{font-size:.92em}
.preview{display:flex;flex-wrap:wrap;gap:1.5em}.phone{width:324px;padding:12px;border:2px solid #3b2a14;border-radius:24px;background:#111}
.phone img{display:block;width:300px;height:auto;border-radius:8px}.big{font-size:1.8em;font-weight:700;letter-spacing:.08em}
.link code{word-break:break-all;background:#fff;padding:.4em;display:block;border:1px solid #d8ccb6}
.search{display:flex;flex-wrap:wrap;gap:.5em 1em;align-items:center}.search label{display:flex;gap:.35em;align-items:center}.search input{flex:1}
.inline{display:flex;gap:.5em;align-items:flex-end;flex-wrap:wrap}.inline .field{margin:0}
.grid{max-width:40em}code{font-size:.92em}
svg.plot{max-width:100%;height:auto;border:1px solid #e2d8c6;border-radius:.3em}
.review{margin:1em 0;padding:.2em .8em .6em;background:#fff;border:1px solid #e2d8c6;border-radius:.4em}.step{white-space:nowrap}
@media (min-width:50em){header{padding:.6em 2em}main{padding:1.5em 2em}}
)";
  return css;
}

}  // namespace server
