// The decorative layer of doodles behind the content.
import { cx } from "./cx";

function PencilDoodle({ body, tip, className }: { body: string; tip: string; className?: string }) {
  return (
    <g className={className}>
      <rect x="0" y="0" width="10" height="46" rx="2" fill={body} stroke={tip} strokeWidth="1.2" />
      <rect
        x="0"
        y="-5"
        width="10"
        height="6"
        rx="1.5"
        fill="#F9A8D4"
        stroke="#DB2777"
        strokeWidth="1"
      />
      <path
        d="M0 46l5 11 5-11z"
        fill="#F5E6C8"
        stroke={tip}
        strokeWidth="1.2"
        strokeLinejoin="round"
      />
      <path d="M3.6 53.3L5 57l1.4-3.7z" fill="#1C1917" />
    </g>
  );
}

export function PaperBackdrop({ besideSidebar = true }: { besideSidebar?: boolean }) {
  return (
    <div
      aria-hidden
      data-backdrop=""
      className={cx(
        "pointer-events-none fixed inset-y-0 right-0 -z-10 overflow-hidden select-none",
        besideSidebar ? "left-64" : "left-0",
      )}
    >
      {/* Top right: a yellow pencil and a coral star. */}
      <svg
        viewBox="0 0 160 120"
        className="absolute top-20 right-8 h-[120px] w-[160px] opacity-60"
        fill="none"
      >
        <PencilDoodle
          body="#FDE68A"
          tip="#D4A017"
          className="[transform:translate(36px,18px)_rotate(-38deg)]"
        />
        <path
          d="M118 22l6.5 13.2 14.5 2.1-10.5 10.2 2.5 14.5-13-6.8-13 6.8 2.5-14.5-10.5-10.2 14.5-2.1z"
          stroke="#F87171"
          strokeWidth="2"
          strokeLinejoin="round"
          pathLength={1}
          className="draw-on [animation-delay:300ms] [animation-duration:1400ms]"
        />
      </svg>

      {/* Bottom right: pink tape, a green paperclip, a blue pencil and a violet squiggle. */}
      <svg
        viewBox="0 0 240 170"
        className="absolute right-10 bottom-8 h-[170px] w-[240px] opacity-55"
        fill="none"
      >
        <rect
          x="120"
          y="18"
          width="64"
          height="18"
          rx="2"
          fill="#FBCFE8"
          opacity="0.8"
          transform="rotate(12 152 27)"
        />
        <path
          d="M52 40v52a14 14 0 0 0 28 0V34a9 9 0 0 0-18 0v54a4 4 0 0 0 8 0V44"
          stroke="#4ADE80"
          strokeWidth="3"
          strokeLinecap="round"
        />
        <PencilDoodle
          body="#93C5FD"
          tip="#2563EB"
          className="[transform:translate(190px,70px)_rotate(32deg)]"
        />
        <path
          d="M96 132c10-14 18-14 22 0s14 14 22 0 14-14 22 0 14 14 22 0"
          stroke="#8B5CF6"
          strokeWidth="3"
          strokeLinecap="round"
          pathLength={1}
          className="draw-on [animation-delay:500ms] [animation-duration:1600ms]"
        />
      </svg>

      {/* Bottom left: a yellow squiggle and two small crosses. */}
      <svg
        viewBox="0 0 200 110"
        className="absolute bottom-10 left-8 h-[110px] w-[200px] opacity-60"
        fill="none"
      >
        <path
          d="M14 70c12-20 24-20 30 0s20 20 30 0 20-20 30 0 18 20 28 0"
          stroke="#FACC15"
          strokeWidth="3.5"
          strokeLinecap="round"
          pathLength={1}
          className="draw-on [animation-delay:700ms] [animation-duration:1600ms]"
        />
        <path
          d="M156 26l10 10m0-10l-10 10"
          stroke="#A8A29E"
          strokeWidth="2"
          strokeLinecap="round"
        />
        <path d="M176 56l7 7m0-7l-7 7" stroke="#A8A29E" strokeWidth="2" strokeLinecap="round" />
      </svg>
    </div>
  );
}
