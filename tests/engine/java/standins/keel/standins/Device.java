package keel.standins;

import android.app.Activity;
import keel.player.KeelPlayer;

/** Puts a stand-in activity in place as the player's current activity, or takes it away. */
public final class Device {
    private Device() {}

    public static Activity install() {
        Activity activity = new Activity();
        KeelPlayer.currentActivity = activity;
        return activity;
    }

    public static void uninstall() { KeelPlayer.currentActivity = null; }
}
