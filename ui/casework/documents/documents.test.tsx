import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../../foundation/testing/fakeHost";
import type { ApiRequest, FormPart } from "../../foundation/transport/api";
import { CaseDropTarget } from "./CaseDropTarget";
import {
  blobInSteps,
  downloadDocument,
  formatFileSize,
  MAX_UPLOAD_BYTES,
  readCaseDocuments,
  startBatch,
  uploadDocument,
  uploadOutcome,
  type UploadItem,
} from "./documents";
import { DocumentsTab, documentDetails } from "./DocumentsTab";
import { useCaseUploads } from "./useCaseUploads";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30000 });

const UPLOAD = "POST /api/crm/cases/case%201/documents?organizationId=o%201";
const MiB = 1024 * 1024;

/** A file of the given size without holding its bytes (the picker's files are lazy too). */
function sizedFile(name: string, size: number): File {
  const file = new File(["x"], name, { type: "application/pdf" });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

const item = (name: string, state: UploadItem["state"]): UploadItem => ({
  id: name,
  name,
  size: 1,
  state,
});

const filePart = (request: ApiRequest) =>
  request.body?.kind === "form" ? (request.body.parts[0] as FormPart & { kind: "file" }) : null;

beforeEach(() => fakeHost.reset());

describe("sizes and batches", () => {
  it.each([
    [null, ""],
    [0, ""],
    [512, "512 B"],
    [1023, "1023 B"],
    [1536, "2 KB"],
    [5 * MiB + 1, "5.0 MB"],
    [25 * MiB, "25.0 MB"],
  ])("%s bytes read %j", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it("marks files over 25 MiB too large and keeps the earlier batch's unfinished items below", () => {
    const earlier = [item("a.pdf", "uploading"), item("b.pdf", "done"), item("c.pdf", "failed")];
    const batch = startBatch(
      [sizedFile("big.pdf", MAX_UPLOAD_BYTES + 1), sizedFile("edge.pdf", MAX_UPLOAD_BYTES)],
      earlier,
    );
    expect(batch.list.map((i) => [i.name, i.state])).toEqual([
      ["big.pdf", "too_large"],
      ["edge.pdf", "uploading"],
      ["a.pdf", "uploading"],
    ]);
    expect(new Set(batch.list.map((i) => i.id)).size).toBe(3);
  });

  it.each([
    [200, "done"],
    [201, "done"],
    [413, "too_large"],
    [503, "unavailable"],
    [401, "failed"],
    [500, "failed"],
    [null, "failed"],
  ] as const)("an upload answered %s is %s", (status, state) => {
    expect(uploadOutcome(status)).toBe(state);
  });

  it("reads documents defensively and writes their detail line", () => {
    const [first, second] = readCaseDocuments([
      {
        id: "d1",
        filename: " scan.pdf",
        sizeBytes: 2048,
        uploadedByName: "Ana",
        createdAt: "2026-03-04T10:00:00Z",
      },
      { id: "d2", filename: "note.txt", sizeBytes: 0 },
      { id: " ", filename: "x" },
      { id: "d3" },
      null,
    ]);
    expect(first).toMatchObject({ id: "d1", filename: " scan.pdf", sizeBytes: 2048 });
    expect(documentDetails(first!)).toMatch(/^2 KB · Ana · Mar 4, 2026$/);
    expect(documentDetails(second!)).toBe("");
    expect(readCaseDocuments("nope")).toEqual([]);
  });
});

describe("upload and download requests", () => {
  it.each([
    ['quote "and" back\\slash.pdf', [1, 2, 3]],
    ["line\r\nbreak.txt", [0, 255, 10, 13]],
    ["Hélène — reçu 日本.png", [137, 80, 78, 71]],
    ["empty.bin", []],
  ])("sends %j byte for byte with its name intact", async (name, bytes) => {
    fakeHost.on(UPLOAD, { status: 201 });
    const file = new File([new Uint8Array(bytes)], name, { type: "" });
    expect(await uploadDocument("o 1", "case 1", file)).toBe("done");
    const part = filePart(fakeHost.requests[0]!);
    expect(part).toMatchObject({ kind: "file", name: "file", filename: name, type: "" });
    expect(Array.from(atob(part!.data as string), (c) => c.charCodeAt(0))).toEqual(bytes);
  });

  it("saves the bytes under the document's file name, and nothing on a failure", async () => {
    const save = vi.fn();
    fakeHost.on("GET /api/crm/documents/doc%2F1/download?organizationId=o%201", {
      status: 200,
      body: "%PDF-1.7 bytes",
      headers: [["content-type", "application/pdf"]],
    });
    expect(await downloadDocument("o 1", { id: "doc/1", filename: "../letter.pdf" }, save)).toBe(
      true,
    );
    const [blob, name] = save.mock.calls[0]!;
    expect(name).toBe("../letter.pdf");
    expect(new TextDecoder().decode(await blobBytes(blob as Blob))).toBe("%PDF-1.7 bytes");
    expect((blob as Blob).type).toBe("application/pdf");

    // A large body the host handed over in parts is a Blob already; it keeps the type.
    fakeHost.on("GET /api/crm/documents/doc%2F1/download?organizationId=o%201", {
      status: 200,
      body: new Blob(["%PDF-1.7 ", "in parts"]),
      headers: [["content-type", "application/pdf"]],
    });
    expect(await downloadDocument("o 1", { id: "doc/1", filename: "big.pdf" }, save)).toBe(true);
    const [parted] = save.mock.calls[1]!;
    expect(new TextDecoder().decode(await blobBytes(parted as Blob))).toBe("%PDF-1.7 in parts");
    expect((parted as Blob).type).toBe("application/pdf");

    fakeHost.on("GET /api/crm/documents/doc%2F1/download?organizationId=o%201", { status: 404 });
    expect(await downloadDocument("o 1", { id: "doc/1", filename: "x" }, save)).toBe(false);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["under one step", 5, 8],
    ["exactly one step", 8, 8],
    ["several steps and a short last one", 21, 8],
    ["nothing", 0, 8],
  ])("makes a Blob of %s with every byte in order and the type", async (_label, size, step) => {
    const bytes = new Uint8Array(size).map((_, i) => (i * 37) % 256);
    const blob = await blobInSteps(bytes, "application/pdf", step);
    expect(blob.type).toBe("application/pdf");
    expect(Array.from(await blobBytes(blob))).toEqual(Array.from(bytes));
  });
});

/** A Blob's bytes, read the way any Blob of the test page can be read. */
function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

function Harness({
  onUploaded = () => {},
  download,
}: {
  onUploaded?: () => void;
  download?: typeof downloadDocument;
}) {
  const [tab, setTab] = useState("timeline");
  const uploads = useCaseUploads({
    organizationId: "o 1",
    caseId: "case 1",
    onFilesChosen: () => setTab("documents"),
    onUploaded,
  });
  return (
    <CaseDropTarget caseTitle="Eviction notice on Elm Street" onFiles={uploads.upload}>
      <p data-testid="tab">{tab}</p>
      <span data-testid="inner">inner element</span>
      {uploads.picker}
      <DocumentsTab
        organizationId="o 1"
        documents={readCaseDocuments([
          { id: "d1", filename: "lease.pdf", sizeBytes: 1536, uploadedByName: "Ana" },
        ])}
        uploads={uploads.uploads}
        announcement={uploads.announcement}
        onBrowse={uploads.openPicker}
        download={download}
      />
    </CaseDropTarget>
  );
}

const picker = () => document.querySelector<HTMLInputElement>("[data-case-file-picker]")!;
const states = () =>
  within(screen.getByRole("list", { name: "Uploads" }))
    .getAllByRole("listitem")
    .map((li) => li.textContent);

describe("the upload queue", () => {
  it("shows a 30 MB file as too large at once and sends only the 1 MB one", async () => {
    const user = userEvent.setup();
    const onUploaded = vi.fn();
    let answer!: (value: { status: number }) => void;
    fakeHost.on(UPLOAD, () => new Promise((resolve) => (answer = resolve)));
    render(<Harness onUploaded={onUploaded} />);
    await user.upload(picker(), [
      sizedFile("big scan.pdf", 30 * 1000 * 1000),
      new File([new Uint8Array(1000)], "letter.pdf"),
    ]);
    expect(screen.getByTestId("tab")).toHaveTextContent("documents");
    expect(states()).toEqual(["big scan.pdfLarger than 25 MB.", "letter.pdfUploading…"]);
    await waitFor(() => expect(fakeHost.requests).toHaveLength(1));
    expect(filePart(fakeHost.requests[0]!)?.filename).toBe("letter.pdf");
    answer({ status: 201 });
    await waitFor(() => expect(states()[1]).toBe("letter.pdfAttached"));
    expect(screen.getByText("letter.pdf: Attached")).toHaveAttribute("aria-live", "polite");
    expect(onUploaded).toHaveBeenCalledTimes(1);
    expect(picker().value).toBe("");
  });

  it("says file storage is missing on a 503 and does not reload the case", async () => {
    const user = userEvent.setup();
    const onUploaded = vi.fn();
    fakeHost.on(UPLOAD, { status: 503 });
    render(<Harness onUploaded={onUploaded} />);
    await user.upload(picker(), [new File(["a"], "a.txt")]);
    await waitFor(() =>
      expect(states()).toEqual(["a.txtFile storage isn't set up on this server."]),
    );
    expect(screen.getByText("a.txt: File storage isn't set up on this server.")).toHaveClass(
      "sr-only",
    );
    expect(onUploaded).not.toHaveBeenCalled();
  });

  it("keeps the first batch's unfinished items below a second batch", async () => {
    const user = userEvent.setup();
    const answers: Array<(value: { status: number }) => void> = [];
    fakeHost.on(UPLOAD, () => new Promise((resolve) => answers.push(resolve)));
    render(<Harness />);
    await user.upload(picker(), [new File(["1"], "one.txt"), new File(["2"], "two.txt")]);
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[0]!({ status: 500 });
    await waitFor(() => expect(states()[0]).toBe("one.txtCouldn't upload. Try again."));
    await user.upload(picker(), [new File(["3"], "three.txt")]);
    expect(states()).toEqual(["three.txtUploading…", "two.txtUploading…"]);
  });
});

describe("the drop target and the documents", () => {
  const files = (list: File[]) => ({ dataTransfer: { types: ["Files"], files: list } });

  it("shows the overlay for file drags only, keeps it between inner elements, uploads a drop", async () => {
    fakeHost.on(UPLOAD, { status: 201 });
    render(<Harness />);
    const panel = document.querySelector("[data-case-drop-target]")!;
    const inner = screen.getByTestId("inner");
    fireEvent.dragEnter(panel, { dataTransfer: { types: ["text/plain"], files: [] } });
    expect(screen.queryByText("Drop to attach to this case")).toBeNull();

    fireEvent.dragEnter(panel, files([]));
    expect(screen.getByText("Drop to attach to this case")).toBeInTheDocument();
    expect(screen.getByText("Eviction notice on Elm Street")).toBeInTheDocument();
    fireEvent.dragEnter(inner, files([]));
    fireEvent.dragLeave(panel, files([]));
    expect(screen.getByText("Drop to attach to this case")).toBeInTheDocument();
    fireEvent.dragLeave(inner, files([]));
    expect(screen.queryByText("Drop to attach to this case")).toBeNull();

    fireEvent.dragEnter(panel, files([]));
    fireEvent.drop(inner, files([new File(["d"], "dropped.txt")]));
    expect(screen.queryByText("Drop to attach to this case")).toBeNull();
    expect(screen.getByTestId("tab")).toHaveTextContent("documents");
    await waitFor(() => expect(states()).toEqual(["dropped.txtAttached"]));
  });

  it("lists the documents and disables a download while it runs", async () => {
    const user = userEvent.setup();
    let finish!: () => void;
    const download = vi.fn(() => new Promise<boolean>((resolve) => (finish = () => resolve(true))));
    render(<Harness download={download} />);
    const documents = screen.getByRole("list", { name: "Documents" });
    expect(within(documents).getByText("lease.pdf")).toBeInTheDocument();
    expect(within(documents).getByText("2 KB · Ana")).toBeInTheDocument();
    const button = screen.getByRole("button", { name: "Download lease.pdf" });
    await user.click(button);
    expect(button).toBeDisabled();
    expect(download).toHaveBeenCalledWith("o 1", expect.objectContaining({ id: "d1" }));
    finish();
    await waitFor(() => expect(button).toBeEnabled());
  });

  it("says so when the case has no files", () => {
    render(<DocumentsTab organizationId="o" documents={[]} uploads={[]} onBrowse={() => {}} />);
    expect(screen.getByText("No files on this case yet.")).toBeInTheDocument();
    expect(screen.queryByRole("list", { name: "Uploads" })).toBeNull();
  });
});
