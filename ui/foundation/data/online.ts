import { useEffect, useState } from "react";

function browserOnline(): boolean {
  if (typeof navigator === "undefined" || typeof navigator.onLine !== "boolean") return true;
  return navigator.onLine;
}

/** True while the browser reports being online; follows the window's online and offline events. */
export function isBrowserOnline(): boolean {
  return browserOnline();
}

/** Hook: a live flag, true while the browser reports being online. */
export function onlineStatus(): boolean {
  const [online, setOnline] = useState(browserOnline);
  useEffect(() => {
    const update = () => setOnline(browserOnline());
    update();
    window.addEventListener("online", update);
    window.addEventListener("offline", update);
    return () => {
      window.removeEventListener("online", update);
      window.removeEventListener("offline", update);
    };
  }, []);
  return online;
}
