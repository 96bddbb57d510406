// A page-side harness that mounts the reply composer and a bare SlotEditor inside the running
// program, for the composer flow and the templates benchmark: no case screen mounts the
// composer yet. It is injected through WebDriver's script command (outside the page's content
// policy) after sign-in, and talks to the service through the program's own bridge.
import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import {
  SlotEditor,
  TemplateComposer,
  type TemplateContext,
} from "../../ui/settings/index";

interface ComposerOptions {
  officeId: string | null;
  context: TemplateContext;
  body?: string;
  rows?: number;
}

function ComposerHost({
  officeId,
  context,
  body: initial = "",
  rows = 4,
}: ComposerOptions) {
  const [body, setBody] = useState(initial);
  const [subject, setSubject] = useState("");
  const [templateName, setTemplateName] = useState<string | null>(null);
  return (
    <div data-harness-state={templateName ?? ""}>
      <TemplateComposer
        officeId={officeId}
        context={context}
        body={body}
        onBodyChange={setBody}
        subject={subject}
        onSubjectChange={setSubject}
        templateName={templateName}
        onTemplateNameChange={setTemplateName}
        label="Reply message"
        placeholder="Write a reply… Type / for a template."
        rows={rows}
      />
    </div>
  );
}

function EditorHost({ body: initial }: { body: string }) {
  const [body, setBody] = useState(initial);
  return (
    <SlotEditor
      value={body}
      onChange={(value) => setBody(value)}
      label="Benchmark body"
      placeholder="Write"
      rows={6}
    />
  );
}

let root: Root | null = null;
let host: HTMLElement | null = null;

function container(): HTMLElement {
  if (!host) {
    host = document.createElement("section");
    host.setAttribute("aria-label", "Composer harness");
    host.id = "ombrel-harness";
    Object.assign(host.style, {
      position: "fixed",
      left: "300px",
      right: "40px",
      bottom: "24px",
      zIndex: "60",
      background: "#ffffff",
      padding: "12px",
      borderRadius: "12px",
      maxHeight: "70vh",
      overflowY: "auto",
    });
    document.body.appendChild(host);
  }
  return host;
}

const harness = {
  mountComposer(options: ComposerOptions) {
    root?.unmount();
    root = createRoot(container());
    root.render(<ComposerHost {...options} />);
  },
  mountEditor(body: string) {
    root?.unmount();
    root = createRoot(container());
    root.render(<EditorHost body={body} />);
  },
  unmount() {
    root?.unmount();
    root = null;
    host?.remove();
    host = null;
  },
};

(window as unknown as { __ombrelHarness: typeof harness }).__ombrelHarness =
  harness;
