// The built-in default ini text: the configuration a new board starts with and the
// documentation of every section. Plain ASCII with LF line ends and none after the last line;
// WriteDefaultConfig widens the line ends to CR LF.
#include "core/ini.h"

namespace {

// Holds a complete starter ini as one raw string and hands it out through a single accessor as a
// shared std::string. The text must obey the reader in ini.cpp: a comment needs its own line,
// since a ; after a value stays in the value, and a wrapped comment line without its ; becomes a
// key. A commented-out key yields the caller's default, but a key left empty yields an empty
// string, or 0 through IniInt. A commented-out header ends nothing: uncommenting only a door's
// name line, without its header, would put that key in [time].
const char* const kDefaultConfigText =
    R"ini(; Orvik configuration. Lines starting with ; are comments.
; Change a value, then restart Orvik (the sysop menu's Reload reads only the
; teletext pages again).

[system]
name = Orvik BBS
sysop = Sysop
location = Somewhere, UK
; how callers reach this system: shown on the web pages and in /api/status
hostname = localhost
; folders, relative to the folder of this file
data_dir = data
pages_dir = pages
screens_dir = screens
files_dir = files
bulletins_dir = bulletins
max_nodes = 32
idle_minutes = 10
; 20 can read and post; 10 is a guest
new_user_level = 20
; 1 lets callers log in as GUEST without registering
guest = 1
; the teletext page the viewer starts on
start_page = 100
; the offline-mail packets' name, up to 8 letters; empty: made from the
; board's name
qwk_id =
; the most messages in one packet
qwk_max = 2000
; each day's log goes into data/logs/ at midnight; logs older than this many
; days are deleted (0: kept for ever)
log_days = 30

[network]
; the address the listeners take; empty for all of this computer's
bind =
; 0 turns a listener off
telnet_port = 2323
raw_port = 2324
viewdata_port = 6502
minitel_port = 3615
http_port = 8080
; the board's handles and passwords log straight in, any other name meets the
; login screen; the host key is made in the data folder the first time
ssh_port = 2222
; RFC 1282: the name the client sends is the handle asked for
rlogin_port = 5130
; gopher (RFC 1436) shows the message areas, bulletins, teletext pages and
; files as menus; finger (RFC 1288) says who is on; their usual ports 70 and
; 79 need more rights on most systems
gopher_port = 7070
finger_port = 7979
; newsreaders see the message areas as newsgroups, mail programs the private
; mail (SMTP only delivers here), IRC is the teleconference; all log in with a
; handle and password; usual ports 119, 110, 587 and 6667
nntp_port = 1119
pop3_port = 1110
smtp_port = 2525
irc_port = 6667
; 1: the sysop panel at /sysop (sysops log in with their board password; use
; https for one others can reach); 0: no panel
web_sysop = 1

[feeds]
; newsN = page, minutes between fetches, the feed's address, a title
;   the headlines go on the page and the stories on the pages after it
;   (300 gives 301, 302 ...)
; weatherN = page, minutes, latitude, longitude, place, metric or imperial
;   one page, from Open-Meteo, no key needed
; Feed pages are made by the board; a .tti file with the same number wins.
stories = 10
; the Open-Meteo forecast endpoint; it can be run on your own server
open_meteo = https://api.open-meteo.com/v1/forecast
; news1 = 300, 30, https://feeds.bbci.co.uk/news/rss.xml, BBC News
; news2 = 320, 60, https://www.theregister.com/headlines.atom, The Register
; weather1 = 350, 60, 53.80, -1.55, Leeds, metric

[security]
; an address connecting more than max_connects times a minute (not counting
; the web), or getting login_fails passwords wrong in ten minutes, is banned
; for autoban_minutes; addresses in allow never are
max_connects = 15
login_fails = 8
autoban_minutes = 60
allow = 127.0.0.1,::1
; an account that gets account_fails wrong passwords in fifteen minutes, from
; anywhere, takes none for fifteen minutes (but from allow)
account_fails = 10
; max_per_address: the nodes one address may have at once; max_web: the web
; connections open at once
max_per_address = 4
max_web = 24
; the time to log in or join before the line is dropped
login_minutes = 5

[backup]
; a copy of the database every day at this hour (-1: never), the last few kept
hour = 4
keep = 7
folder = data/backups

[schedule]
; eventN = time, days, action[, text]
; days: daily, weekdays, weekends, hourly (the time then :MM) or days like
; mon,wed,fri
; actions: backup, fido (scan and call the links), message (to everyone on),
; logoff (a message, then everyone off), vacuum (tidy the database), feeds,
; pages, inserter, badges, league (post this board's best players to the
; league's echo) and run (a program)
; The web sysop panel shows the events and can run one now.
; event1 = 03:30, sun, vacuum
; event2 = 02:00, daily, fido
; event3 = 23:55, sat, message, The BBS goes down for a backup in five minutes!
; event4 = :00, hourly, badges

[moderation]
; words not allowed in messages, separated by commas; a * at the end matches
; any ending
; words = smeg*, frak
; mask, as in s****; hold, for a sysop to approve with H on the sysop menu or
; Held on the web panel; or reject
action = mask
; this level and above is never filtered or held; an area is made moderated,
; and kept to a group, on the web panel's message areas page
trusted_level = 80

[quiz]
; the daily quiz's questions, Q in the doors and games menu and teletext pages
; 410 and 411: question|right answer|wrong|wrong|wrong, a line each
file = quiz.txt

[zuravirad]
; after this many days the three richest traders go into the Hall of Fame and
; a new galaxy opens; 0: one long game, no seasons
season_days = 0

[hangman]
; one word a line, 4 to 20 letters; empty: the words built into the board
; file = words.txt

[league]
; a FidoNet echo the BBSes in a league share their game scores in: each
; posts its best players once a day (after this hour), and reads the
; others' into the league table (L in Doors & games, /league, page 420).
; Link the echo as any other (areas in [fido.link.N]). Empty: no league.
; echo = OVLEAGUE
hour = 3

[console]
; the sysop's console in the program's own window: who is on, watch a caller,
; chat with one, throw one off, with the keys along the bottom; on Windows it
; is on unless this says no, elsewhere off unless yes; or start with -console
; / -noconsole
; screen = yes

[orvlink]
; the live network of boards: shared teleconference rooms, who is on,
; /tell handle@BBS, chess and draughts, visits to each other's games and
; files ("@" at the main menu)
; every board on one network has the same secret of 12 or more characters;
; a board others call listens on port; each [orvlink.link.N] is a board this
; one calls; an empty secret turns the network off
; secret = put-a-long-shared-passkey1
; name = My BBS
; port = 2626
rooms = lobby
; the file area shared with the network, where files asked for come
files = orvlink
; [orvlink.link.1]
; host = bbs.example.org
; port = 2626

[activitypub]
; the message areas on the fediverse: a fediverse user follows @general@ and
; the domain, and replies come back as messages; the domain is the one this
; board's web site is reached at from the internet, over https, through a
; proxy in front of http_port or https_port with a real certificate; empty: off
; domain = bbs.example.org
scheme = https

[inserter]
; the teletext service for a real television transmitter: a folder of .tti
; files for the vbit2 inserter and/or a stream of T42 packets for
; raspi-teletext, made every so many seconds (empty: not made)
tti_folder =
t42 =
seconds = 60

[gateway]
; other boards callers can go to without hanging up (J at the main menu);
; each entry is a name, a host, a port, and utf8 for a board that sends UTF-8
; bbs1 = Another Board, bbs.example.net, 23

[tls]
; a private key and certificate as PEM files turn on the TLS listeners; "auto"
; makes a key and a self-signed certificate in the data folder the first time;
; empty: no TLS
key = auto
cert = auto
telnets_port = 992
https_port = 8443
; usually 563, 995, 465 and 6697
nntps_port = 5563
pop3s_port = 1995
smtps_port = 2465
ircs_port = 6697
; always over TLS, the board to read as a guest
gemini_port = 1965
; 0: NNTP, POP3, SMTP and IRC take passwords only on their TLS ports
plain_passwords = 1

[viewdata]
; 1 lets viewdata callers fill in response frames, adding a oneliner
responses = 1
; the page from which the programs in files/telesoftware/ are offered for
; download, as on the old viewdata services; 0: none
telesoftware = 700

[time]
; minutes a day for each security level and the levels above it up to the
; next entry; 0 means no limit
10 = 30
20 = 60
50 = 120
90 = 0

; Doors: a door is an external program whose standard input and output are
; the caller's terminal (a "stdio door"); @NODE@, @USER@, @DROPFILE@ and
; @NODEDIR@ are filled in.
; A sample stdio door: put a program of your own at doors/fortune (any
; program that talks on its standard input and output), then take the ; off
; its lines.
; [door.fortune]
; name = Madame Zora the Fortune Teller
; command = doors/fortune
; args = @DROPFILE@
; dir =
; level = 20
; desc = a sample stdio door, written in C++
; Windows doors written for DOOR32.SYS want a socket, which type = socket
; gives them (on Windows); @DOOR32@ is the drop file's name.
; [door.trader]
; name = Galactic Trader
; command = C:\doors\trader\trader.exe
; dir = C:\doors\trader
; args = @DOOR32@
; type = socket

; Serial ports: a real modem, or a cable to an old computer.
; [serial.1]
; port = /dev/ttyUSB0
; baud = 9600
; mode = ansi
; modem = 1
; init = ATZ

; FidoNet: echomail and netmail over BinkP; an address turns it on. A link
; with a host is called every poll minutes and whenever there is mail for it
; (poll = 0: only then); a link without one calls this board.
; [fido]
; address = 21:1/100
; domain = fidonet
; origin = My BBS, somewhere
; binkp_port = 24554
; BinkP over TLS, usually 24553, needs [tls]; 0 is off
; binkps_port = 0
; autocreate = 1
; netmail_level = 50
; the nodelist, unpacked; a pattern takes the newest
; nodelist = data/fido/NODELIST.*
; netmail to a node that answers BinkP goes straight to it; 0: always through
; the links
; crash = 1
; systems that are not links may call in with netmail, not echomail
; unsecure = 1
; [fido.link.1]
; address = 21:1/1
; host = hub.example.net
; port = 24554
; password = pw4lnk
; poll = 60
; 1 calls it over TLS, usually port 24553; 2 also checks its certificate
; tls = 0
; 1 calls it as soon as there is mail for it
; immediate = 0
; areas = FSX_GEN,FSX_BBS
; fileareas = FSX_FILES
; echoes by tag and the local message areas they are
; [fido.areas]
; FSX_GEN = general
; file echoes by tag and the folders in the file areas they go in
; [fido.fileareas]
; FSX_FILES = fsxfiles)ini";

}  // namespace

// Gives callers a reference to one shared string, so asking again neither copies nor rebuilds the
// text. It is const because everyone sees the same object; a caller that needs a changed form
// builds its own, as WriteDefaultConfig does when it adds a CR before each LF. For that reason the
// literal must hold no CR of its own: a line already ending in CR LF would be written as CR CR LF,
// and OpenIni would count it as two lines, throwing off the line numbers it keeps for sections and
// keys.
const std::string& DefaultConfigText() {
    // Built on the first call and kept until the program ends; the language makes this first
    // construction happen once even if two threads arrive together. Being local, it is also ready
    // for a caller that runs while other files' globals are still being set up, which a global
    // std::string would not promise. The constructor measures the literal up to its first zero
    // byte, so a NUL inside the text would silently cut off everything after it. The raw literal
    // keeps backslashes as typed, so C:\doors\trader needs no doubling, but the text can't contain
    // the closing sequence of parenthesis, ini and quote.
    static const std::string text(kDefaultConfigText);
    // The reference stays good after the return only because the string is static; with an
    // ordinary local it would dangle. It should not be used from destructors that may run at exit
    // after this string has been destroyed.
    return text;
}
