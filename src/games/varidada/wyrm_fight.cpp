// The foes (a monster of the warrior's level, the Wyrm, a warrior asleep in the fields) and the
// fight screen: one exchange of blows a key, death, the Wyrm slain, the spoils and the levels.
// A sleeper is fought only while still asleep in the fields: one who woke, took a room or was
// killed by someone else meanwhile has gone, and nothing is taken.
#include <algorithm>

#include "core/database.h"
#include "core/random.h"
#include "games/menu/scores.h"
#include "games/varidada/varidada.h"
#include "messages/notices.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
std::string N(int64_t n) {
    return std::to_string(n);
}

// The foe lives in node.vars as text, because a fight runs over many key presses and each press
// reads its numbers back from there. Every key is written on each call, so nothing of an earlier
// foe stays behind. For wyrm and pvp an empty string means no; otherwise pvp holds the user id of
// the sleeper.
void SetFoe(Node& node, const std::string& name, int64_t hp, int64_t att, int64_t def, int64_t gold,
            int64_t xp, bool wyrm, int64_t pvp) {
    node.vars["mName"] = name;
    node.vars["mHp"] = N(hp);
    node.vars["mAtt"] = N(att);
    node.vars["mDef"] = N(def);
    node.vars["mGold"] = N(gold);
    node.vars["mXp"] = N(xp);
    node.vars["wyrm"] = wyrm ? "1" : "";
    node.vars["pvp"] = pvp ? N(pvp) : "";
}

// Victim is the user id of the sleeper who was attacked, or 0 for a monster or the Wyrm. Only the
// gold in the purse is lost; the bank is left alone. The news line depends on who won: sleeper,
// Wyrm or forest monster.
void Die(Node& node, WyrmPlayerRow& row, const std::string& foe, int64_t victim, bool wyrm) {
    row.hp = 0;
    row.alive = 0;
    SendNewLine(node);
    PrintLine(node, std::string("|12You have died. |07The ") + (victim ? "village" : "crows") +
                        " will talk about it. Come back tomorrow.");
    if (victim) {
        // A victim whose row is gone (deleted by the sysop meanwhile) gets nothing written.
        WyrmPlayerRow them;
        if (LoadWyrmPlayer(victim, them)) {
            // The sleeper gets the whole purse, up to what their own gold can hold. This has to
            // come before row.gold is set to 0 further down.
            them.gold = WyrmGoldPlus(them.gold, row.gold);
            SaveWyrmPlayer(them);
            NotifyUserNodes(victim,
                            "|10** " + row.name +
                                " attacked you in Varidada - and lost! You have their gold. **");
        }
        AddWyrmNews("|15" + row.name + "|07 tried to kill |15" + foe +
                    "|07 in their sleep, and was killed instead.");
    } else if (wyrm) {
        AddWyrmNews("|15" + row.name + "|07 went looking for the Wyrm. It found them first.");
    } else {
        AddWyrmNews("|15" + row.name + "|07 was killed by a " + foe + " in the forest.");
    }
    if (row.gold > 0)
        PrintLine(node, "|07You lose the |14" + N(row.gold) + " gold|07 you were carrying.");
    // Cleared only now, since the sleeper's share and the message above both need the old amount.
    row.gold = 0;
    SaveWyrmPlayer(row);
    PressAKey(node, kStateVaridadaVillage);
}

// Winning starts the warrior over: NewWyrmPlayer resets level, gear, purse and charm, and only
// wins, kills and bank are carried across by hand. A new field that should survive a win needs the
// same treatment here.
void SlayWyrm(Node& node, WyrmPlayerRow& row) {
    PrintLine(node, "|12The Wyrm crashes to the ground and moves no more!");
    SendNewLine(node);
    PrintLine(
        node,
        "|14You are a hero of Varidada. Songs will be sung. Bards will get the details wrong.");
    // Kept in a local because the reset below wipes row.wins. The news, the notice and the score
    // row all use the new count, so a first win shows as number 1.
    const int64_t wins = row.wins + 1;
    AddWyrmNews("|14*** " + row.name + " slew the Wyrm! *** |07(win number " + N(wins) + ")");
    NotifyAll("|14** " + row.name + " has slain the Wyrm in Varidada! **", node.number);
    AddScoreRow("wyrm", node.userId, row.name, wins);
    const int64_t kills = row.kills, bank = row.bank;
    // Replaces the whole row, including the name, which is taken from node.handle. The lines that
    // use row.name therefore come before it.
    NewWyrmPlayer(node, row);
    row.wins = wins;
    row.kills = kills;
    row.bank = bank;
    // With today's date in the row, StartWyrmDay does nothing more today, so the fights set to 0
    // below are not filled up again until the date changes.
    row.day = WyrmToday();
    row.fights = 0;
    row.pfights = 0;
    SaveWyrmPlayer(row);
    PressAKey(node, kStateVaridadaVillage);
}

// Adds the spoils, raises the level as often as the experience allows, and saves. Callers may
// change other fields first and leave the saving to this method, as Win does with kills.
void Reward(Node& node, WyrmPlayerRow& row, int64_t gold, int64_t xp) {
    row.gold = WyrmGoldPlus(row.gold, gold);
    row.xp += xp;
    // Experience is a running total and isn't spent on a level. A level 1 warrior with 420 points
    // passes 50 and then 400, and stops at level 3, where 1350 are needed. At the top level the
    // loop ends whatever the total is.
    while (row.level < kWyrmTopLevel && row.xp >= WyrmXpForLevel(row.level)) {
        ++row.level;
        row.maxhp += 12 + Random(0, 4);
        row.str += 5;
        row.def += 3;
        // Set after maxhp has grown, so the healing covers the new points too.
        row.hp = row.maxhp;
        PrintLine(node, "|14You are now level " + N(row.level) +
                            "! |07Stronger, tougher, and fully healed.");
        AddWyrmNews("|15" + row.name + "|07 reached level |15" + N(row.level) + "|07.");
        if (row.level == kWyrmTopLevel)
            PrintLine(node, "|12You feel ready to look for the Wyrm...");
    }
    SaveWyrmPlayer(row);
    PressAKey(node, kStateVaridadaVillage);
}

// Ends a won fight in one of three ways, told apart by the vars SetFoe wrote: the Wyrm first, then
// a monster with its stored gold and experience, then a sleeper, whose spoils are worked out from
// their own row.
void Win(Node& node, WyrmPlayerRow& row) {
    const std::string foe = Var(node, "mName");
    const int64_t victim = VarInt(node, "pvp");
    if (!Var(node, "wyrm").empty()) {
        SlayWyrm(node, row);
        return;
    }
    if (victim == 0) {
        const int64_t gold = VarInt(node, "mGold"), xp = VarInt(node, "mXp");
        PrintLine(node, "|10You have killed the " + foe + "! |07You find |14" + N(gold) +
                            " gold|07 and gain |15" + N(xp) + "|07 experience.");
        Reward(node, row, gold, xp);
        return;
    }
    // The victim's row loaded afresh; when it is gone there is nobody to rob or to learn from,
    // and nothing may bring the row back.
    WyrmPlayerRow them;
    // Both stay 0 when the victim's row is gone; the message then shows zeros and Reward adds
    // nothing.
    int64_t gold = 0, xp = 0;
    if (LoadWyrmPlayer(victim, them)) {
        // No more leaves the victim than the attacker's purse can hold.
        gold = WyrmGoldThatFits(row.gold, them.gold / 2);
        // Based on the victim's level: killing a level 4 warrior gives 120 experience.
        xp = them.level * 30;
        them.gold -= gold;
        them.alive = 0;
        them.hp = 0;
        SaveWyrmPlayer(them);
        // Changed in memory only; Reward at the end saves it.
        ++row.kills;
    }
    PrintLine(node, "|10" + foe + " falls! |07You take |14" + N(gold) + " gold|07 and learn |15" +
                        N(xp) + "|07 experience.");
    // LoadWyrmPlayer fills in user only when it finds the row, so the news and the notice go out
    // only for a victim who was really robbed.
    if (them.user != 0) {
        AddWyrmNews("|15" + row.name + "|07 found |15" + foe +
                    "|07 asleep in the fields and killed them.");
        NotifyUserNodes(victim, "|12** " + row.name + " killed you in Varidada and took " +
                                    N(gold) + " gold! **");
    }
    Reward(node, row, gold, xp);
}

// The sleeper is no longer there to be fought: the fight ends with nothing taken.
void SleeperGone(Node& node, const std::string& foe) {
    PrintLine(node, "|07" + foe + " has gone from the fields: there's nothing to take.");
    PressAKey(node, kStateVaridadaVillage);
}
}  // namespace

// Everything grows with the warrior's level l and the variant v. At level 3 with v = 2, hp is 18 +
// 6 plus a draw up to 15, attack is 12 + 2 + 2 + 1 = 17 (9 / 6 rounds down to 1) and defence is 6.
// Gold starts from 90 and experience from 72, each with a draw on top.
void SetUpWyrmMonster(Node& node, const WyrmPlayerRow& row, bool wyrm) {
    if (wyrm) {
        // Gold and experience are 0 because Win hands the Wyrm to SlayWyrm, which doesn't read
        // them.
        SetFoe(node, "the Wyrm", 600, 100, 30, 0, 0, true, 0);
        return;
    }
    const int64_t l = std::clamp<int64_t>(row.level, 1, kWyrmTopLevel);
    // The same draw picks the name and strengthens the foe, so a later name within a level has
    // more base hit points and attack.
    const int64_t v = Random(0, 3);
    const int64_t hp = 6 * l + Random(0, 5 * l) + v * l;
    const int64_t att = 4 * l + 2 + v + (l * l) / 6;
    const int64_t gold = 10 * l * l + Random(0, 10 * l * l);
    const int64_t xp = 8 * l * l + Random(0, 4 * l * l);
    SetFoe(node, WyrmMonsterName(l, v), hp, att, 2 * l, gold, xp, false, 0);
}

// The sleeper fights with full maxhp, whatever their row has in hp, and with half their defence:
// def 5 with armour of power 4 gives 9 / 2 = 4. Gold and experience are 0 here because Win takes
// them from the victim's row at the end.
void SetUpWyrmSleeper(Node& node, const WyrmPlayerRow& victim) {
    SetFoe(node, victim.name, victim.maxhp, victim.str + WyrmItemPower(victim.weapon),
           (victim.def + WyrmItemPower(victim.armour)) / 2, 0, 0, false, victim.user);
}

// Draws the state of the fight and asks for the next key. Setting wy to "fight" marks the prompt
// as belonging to the fight, so it must be set whenever this prompt is shown.
void ShowWyrmFightHeader(Node& node, const WyrmPlayerRow& row) {
    PrintLine(node, "|07You |08(" + N(row.hp) + " HP)|07 against |12" + Var(node, "mName") +
                        "|08 (" + Var(node, "mHp") + " HP)");
    node.vars["wy"] = "fight";
    ShowPrompt(node, "|08[|15A|08]|07ttack  |08[|15R|08]|07un  |08\u00bb |07", kStateVaridada);
}

// One exchange: the warrior strikes first, and a foe brought to 0 doesn't strike back. If both
// live, the new numbers are stored and the prompt is shown again; otherwise Win or Die finishes
// the fight.
void PlayWyrmFightTurn(Node& node, WyrmPlayerRow& row) {
    const std::string foe = Var(node, "mName");
    // Checked before every exchange, so the one that ends the fight finds the sleeper there.
    const int64_t sleeper = VarInt(node, "pvp");
    if (sleeper != 0 && !WyrmAsleepInFields(sleeper)) {
        SleeperGone(node, foe);
        return;
    }
    const int64_t c = row.str + WyrmItemPower(row.weapon);
    // Strength 12 with a weapon of power 4 gives c = 16, so the draw runs from 8 to 16 before the
    // foe's defence comes off.
    int64_t d = Random(c / 2, c) - VarInt(node, "mDef");
    if (Random(0, 9) == 0) {
        RenderPipeText(node, "|14A mighty blow! ");
        d *= 2;
    }
    // The floor comes after the doubling: a blow of -3 doubled is -6 and still counts as 1. Each
    // hit therefore does some damage, and a fight can't stall on a strong defence.
    d = std::max<int64_t>(d, 1);
    PrintLine(node, "|07You hit " + foe + " for |15" + N(d) + "|07.");
    const int64_t left = VarInt(node, "mHp") - d;
    if (left <= 0) {
        node.vars["mHp"] = "0";
        Win(node, row);
        return;
    }
    node.vars["mHp"] = N(left);
    const int64_t att = VarInt(node, "mAtt");
    // Two thirds of defence plus armour comes off the foe's draw. With def 5 and armour power 4
    // that is 9 * 2 / 3 = 6, so a draw of 10 hurts for 4. Anything at or below 6 becomes 0 and is
    // shown as a miss.
    const int64_t m =
        std::max<int64_t>(0, Random(att / 2, att) - (row.def + WyrmItemPower(row.armour)) * 2 / 3);
    row.hp -= m;
    PrintLine(node,
              m > 0 ? "|12" + foe + " hits you for " + N(m) + "." : "|07" + foe + " misses you.");
    if (row.hp > 0) {
        // Saved after each exchange survived, so wounds remain if the warrior leaves mid-fight.
        // The foe's hit points exist only in node.vars.
        SaveWyrmPlayer(row);
        ShowWyrmFightHeader(node, row);
        return;
    }
    Die(node, row, foe, sleeper, !Var(node, "wyrm").empty());
}

// Keys other than attack and run only show the prompt again and cost nothing. A failed escape
// plays a full exchange, in which the warrior strikes as well.
void HandleWyrmFightKey(Node& node, WyrmPlayerRow& row, const std::string& key) {
    if (key == "A" || key == "ENTER") {
        SendNewLine(node);
        PlayWyrmFightTurn(node, row);
    } else if (key == "R") {
        SendNewLine(node);
        // The Wyrm is tested first, so there is no running from it, whatever the draw.
        if (Var(node, "wyrm").empty() && Random(0, 2) > 0) {
            PrintLine(node, "|07You run away, and live to fight another day.");
            PressAKey(node, kStateVaridadaVillage);
            return;
        }
        PrintLine(node, "|12You can't get away!");
        PlayWyrmFightTurn(node, row);
    } else {
        ShowWyrmFightHeader(node, row);
    }
}
