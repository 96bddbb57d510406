/// <reference types="vite/client" />

/** Origin of the Casework service, fixed at build time from OMBREL_SERVICE_ORIGIN. */
declare const __OMBREL_SERVICE_ORIGIN__: string;
